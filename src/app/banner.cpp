#include "app/banner.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/dialogs.h"
#include "base/run_state.h"
#include "runtime/console/console.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/system/clock.h"
#include "runtime/system/frames.h"
#include "runtime/text/cp437.h"
#include "runtime/text/strings.h"

namespace zmab {
namespace con = rt::con;
namespace kb = rt::kb;

namespace {

constexpr int kLineWidth = 77;     // every block-letter row is written this wide
constexpr int kCentredWidth = 79;  // the subtitle and version lines
constexpr char kShade = '\xB2';    // dark shade

// One block letter, seven rows, '#' where the shade goes. Vertical strokes
// are two columns wide because a console cell is about twice as tall as it
// is wide; one column would look thin beside the horizontal bars.
using Glyph = std::array<std::string_view, 7>;

constexpr Glyph kZ = {"#######", "     ##", "    ## ", "   ##  ", "  ##   ", " ##    ", "#######"};
constexpr Glyph kM = {"##    ##", "###  ###", "########", "## ## ##", "##    ##", "##    ##", "##    ##"};
constexpr Glyph kA = {"  ###  ", " ## ## ", "##   ##", "##   ##", "#######", "##   ##", "##   ##"};
constexpr Glyph kB = {"###### ", "##   ##", "##   ##", "###### ", "##   ##", "##   ##", "###### "};
constexpr Glyph kV = {"##  ##", "##  ##", "##  ##", "##  ##", "##  ##", " #### ", "  ##  "};
constexpr Glyph kU = {"##  ##", "##  ##", "##  ##", "##  ##", "##  ##", "##  ##", "######"};
constexpr Glyph kR = {"##### ", "##  ##", "##  ##", "##### ", "## ## ", "##  ##", "##  ##"};

// A word of block letters as seven 77-character rows, its first letter at
// column `first` and two blank columns between letters.
std::array<std::string, 7> block_word(std::initializer_list<const Glyph*> letters, int first) {
  std::array<std::string, 7> rows;
  for (int r = 0; r < 7; ++r) {
    std::string line(static_cast<size_t>(first), ' ');
    bool gap = false;
    for (const Glyph* g : letters) {
      if (gap) line += "  ";
      for (char c : (*g)[r]) line += c == '#' ? kShade : ' ';
      gap = true;
    }
    rows[r] = rt::pad_right(line, kLineWidth);
  }
  return rows;
}

}  // namespace

namespace banner {

const std::string& alert_line() {
  static const std::string text = rt::cp(
      "Alerta!. O Z-MAB deverá ser instalado na pasta VUR. Dentro da pasta VUR crie a pasta ARQUIVOS.  tecle "
      "<ENTER>");
  return text;
}

const std::string& alert_second_line() {
  static const std::string text = rt::blanks(28) + "Fazer BACKUP sempre que alterar a MAB" + rt::blanks(44);
  return text;
}

int alert_row(int second) {
  // The row wanders with the clock so the alert does not burn into one
  // place; the second line, two rows below, stays between 5 and 40.
  if (second <= 2) return 10 - second;
  if (second <= 38) return second;
  return 64 - second;
}

std::string shown_version() { return rt::pic::format(run().WVERSAO, "@R 99999999 99.99.99"); }

std::string version_text() { return rt::cp("Versäo ") + shown_version(); }

int slide_alert() {
  const std::string& first = alert_line();
  const std::string& second = alert_second_line();
  const int length = static_cast<int>(first.size());
  int row = 0;
  // Every wait of a pass goes through here; true once it has read Enter.
  auto enter_read = [](double seconds) { return kb::inkey(seconds) == kb::kEnter; };
  while (true) {
    const int second_of_minute = static_cast<int>(std::floor(rt::seconds_of_day())) % 60;
    row = alert_row(second_of_minute);
    if (enter_read(0.1)) break;
    bool ended = false;
    for (int k = 79; k >= 0 && !ended; --k) {
      con::say(row, k, first);
      con::say(row + 2, k, second);
      if (k == 0) {
        // Scroll out to the left; the trailing blank wipes the character
        // the previous step left behind.
        for (int j = 1; j <= length + 1 && !ended; ++j) {
          const std::string tail = first.substr(static_cast<size_t>(j - 1));
          con::say(row, 0, tail + " ");
          con::say(row + 2, 0, second.substr(static_cast<size_t>(j - 1), tail.size()) + " ");
          ended = enter_read(0.3);
        }
        if (ended) break;
      }
      ended = enter_read(k > 20 ? 0.04 : 0.3);
    }
    if (ended) break;
  }
  con::say(row, 0, rt::blanks(80));
  con::say(row + 2, 0, rt::blanks(80));
  return row;
}

}  // namespace banner

void TELMAB() {
  rt::Frame frame("TELMAB");
  const auto zmab = block_word({&kZ, &kM, &kA, &kB}, 23);  // columns 23 to 57
  const auto vur = block_word({&kV, &kU, &kR}, 29);        // columns 29 to 50
  for (int r = 0; r < 7; ++r) con::say(8 + r, 0, zmab[r]);
  for (int r = 0; r < 7; ++r) con::say(17 + r, 0, vur[r]);
  con::say(26, 0, rt::center("64 bits", kCentredWidth));
  con::say(28, 0, rt::center(rt::cp("Instrumento de Atualizaçäo da Mabrotalia"), kCentredWidth));
  con::say(30, 0, rt::center(banner::version_text(), kCentredWidth));
}

void FRODAPE() {
  rt::Frame frame("FRODAPE");
  con::show_cursor(false);
  // Keys typed before the alert (the Enter that acknowledged the last
  // start-up message) must not end it unseen.
  kb::clear_typeahead();
  banner::slide_alert();

  // Headings in their own colour; the body in the caller's, which stays in
  // force throughout.
  constexpr std::string_view kHeading = "r/w,,,,n/gr";
  con::clear(1, 0, 40, 79);
  const std::string title = rt::cp("Novidades Nesta Versäo - ") + banner::shown_version();
  con::say_in(1, (80 - static_cast<int>(title.size())) / 2, title, kHeading);
  con::say_in(3, 1, rt::cp("No modulo Digitaçäo"), kHeading);
  con::say(6, 5, rt::cp(" Permite digitar pequenas alteraçöes da Programaçäo Físico"));
  con::say(8, 5, rt::cp("Orçamentária das Unidades"));
  con::say(10, 5, rt::cp(" O restante da programaçäö permanecerá como pactuado e"));
  con::say(12, 5, rt::cp("atualizado com o programa KELT do mês de processamento."));
  con::say_in(14, 1, rt::cp("No modulo ELETIVA FEDERAL"), kHeading);
  con::say(17, 5, rt::cp(" Permite digitar as Cirurgias Ambulatoriais pelo recurso"));
  con::say(19, 5, rt::cp("Federal ou procedimentos com financiamento FAEC"));
  con::say(22, 5, rt::cp(" Imprima a MAB digitada, para correçäo, antes de acionar"));
  con::say(24, 5, rt::cp("a atualizaçäo do VUR."));
  MSG(rt::cp("Qualquer dúvida, entre em contato com a DEMIL/PERVO-VUR."));

  con::clear(1, 0, 40, 79);
  con::show_cursor(true);
}

}  // namespace zmab
