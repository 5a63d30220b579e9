/*
 * Each test chains keys and screen checks on a scn::Scenario, then runs ui::browse over a
 * VectorRows source. The user routine records each mode it is called with. It steers browsing by
 * returning kGoOn, kEndBrowse or kRepaint.
 */
#include <gtest/gtest.h>

#include "runtime/console/console.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/widgets/browser.h"
#include "support/scenario.h"

using namespace rt;
namespace kb = rt::kb;

namespace {

// Rows of a vector, the position being the index + 1.
class VectorRows : public ui::RowSource {
 public:
  explicit VectorRows(std::vector<std::string> rows) : rows_(std::move(rows)) {}
  void go_top() override { pos_ = 0; }
  void go_bottom() override { pos_ = rows_.empty() ? 0 : rows_.size() - 1; }
  // Clamps to the first and last rows and returns how far it really moved: at position 1, skip(-1)
  // returns 0.
  long skip(long n) override {
    if (rows_.empty()) return 0;
    long target = std::clamp<long>(static_cast<long>(pos_) + n, 0, static_cast<long>(rows_.size()) - 1);
    long moved = target - static_cast<long>(pos_);
    pos_ = static_cast<size_t>(target);
    return moved;
  }
  // True only for an empty source; skip never moves past the last row.
  bool at_end() override { return rows_.empty(); }
  long position() override { return static_cast<long>(pos_) + 1; }
  // Takes the 1-based position that position() returns.
  void go_to(long p) override { pos_ = static_cast<size_t>(p - 1); }
  // The column callbacks read the row at the current position, so each shows the row browse has
  // moved to. The empty-source test's column returns an empty string instead.
  const std::string& current() const { return rows_[pos_]; }

 private:
  std::vector<std::string> rows_;
  size_t pos_ = 0;
};

std::vector<std::string> names(int n) {
  std::vector<std::string> v;
  // Gives "UNIDADE 101" up to "UNIDADE 100+n".
  for (int i = 1; i <= n; ++i) v.push_back("UNIDADE " + std::to_string(100 + i));
  return v;
}

}  // namespace

TEST(Browser, ShowsHeadingRowsAndHighlight) {
  scn::Scenario s;
  // The colour setting decides the attributes checked below: 0x74 on the highlighted row and 0x71
  // on the others.
  con::set_color("b/w,r/w");
  VectorRows rows(names(5));
  std::vector<int> modes;
  // Browse starts at row 8, column 11: the heading is on row 8, the separator on row 9, and one
  // name per row from row 10.
  s.check([] {
     EXPECT_EQ(scn::row(8), "           Nome");
     EXPECT_EQ(scn::text_at(9, 11, 3), "───");
     EXPECT_EQ(scn::row(10), "           UNIDADE 101");
     EXPECT_EQ(scn::row(14), "           UNIDADE 105");
     EXPECT_EQ(scn::attr_at(10, 11), 0x74);
     EXPECT_EQ(scn::attr_at(11, 11), 0x71);
   })
      .key(kb::kDown)
      .check([] { EXPECT_EQ(scn::attr_at(11, 11), 0x74); })
      .key(kb::kEsc);
  ui::browse(
      8, 11, 39, 76, {{"Nome", [&] { return rows.current(); }}},
      [&](int mode, int) {
        modes.push_back(mode);
        // Ends only on an exception raised by Esc; other keys keep browsing.
        return mode == ui::kException && kb::last_key() == kb::kEsc ? ui::kEndBrowse : ui::kGoOn;
      },
      rows);
  ASSERT_GE(modes.size(), 3u);
  // The first call, before any key, is kIdle, and the last is the exception that ends browsing.
  EXPECT_EQ(modes.front(), ui::kIdle);
  EXPECT_EQ(modes.back(), ui::kException);
}

TEST(Browser, TopAndBottomModesAndScrolling) {
  scn::Scenario s;
  VectorRows rows(names(40));
  std::vector<int> modes;
  // Up at the first row and Down at the last are expected to bring the kTop and kBottom modes.
  // Ctrl+PgDn jumps to the last row, shown on screen row 39.
  s.key(kb::kUp)  // at the first row already
      .key(kb::kCtrlPgDn)
      .check([] { EXPECT_EQ(scn::row(39), "UNIDADE 140"); })
      .key(kb::kDown)  // at the last row
      .key(kb::kEsc);
  ui::browse(
      10, 0, 39, 30, {{"", [&] { return rows.current(); }}},
      [&](int mode, int) {
        modes.push_back(mode);
        // Any exception ends browsing, Esc included.
        return mode == ui::kException ? ui::kEndBrowse : ui::kGoOn;
      },
      rows);
  EXPECT_NE(std::find(modes.begin(), modes.end(), ui::kTop), modes.end());
  EXPECT_NE(std::find(modes.begin(), modes.end(), ui::kBottom), modes.end());
}

TEST(Browser, EmptySourceCallsWithEmptyModeAndEscStillEnds) {
  scn::Scenario s;
  VectorRows rows({});
  std::vector<int> modes;
  s.key('a').key(kb::kEsc);
  ui::browse(
      8, 2, 39, 76, {{"Nome", [&] { return std::string(); }}},
      [&](int mode, int) {
        modes.push_back(mode);
        return mode == ui::kException && kb::last_key() == kb::kEsc ? ui::kEndBrowse : ui::kGoOn;
      },
      rows);
  // An empty source is reported first as kEmpty, yet keys are still read, so Esc can end it.
  EXPECT_EQ(modes.front(), ui::kEmpty);
  EXPECT_EQ(modes.back(), ui::kException);
}

TEST(Browser, UserRoutineMovesTheBar) {
  scn::Scenario s;
  VectorRows rows(names(30));
  // Key '2' reaches the routine as an exception, which moves the source to row 20 and asks for a
  // repaint. The bar then sits on screen row 9 + 19 = 28 in the enhanced colour.
  s.key('2').check([] { EXPECT_EQ(scn::attr_at(9 + 19, 0), con::colors().enhanced) << scn::screen(); }).key(kb::kEsc);
  ui::browse(
      9, 0, 39, 30, {{"", [&] { return rows.current(); }}},
      [&](int mode, int) {
        if (mode != ui::kException) return ui::kGoOn;
        if (kb::last_key() == kb::kEsc) return ui::kEndBrowse;
        rows.go_to(20);  // a search found row 20
        return ui::kRepaint;
      },
      rows);
}
