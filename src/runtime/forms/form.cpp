/*
 * Runs modal form input over fields placed beforehand. get() builds a Field, parses its picture,
 * draws it in the unselected colour and appends it to the pending list. read() moves that list
 * into a Read pushed on the reads stack, then gives each enterable field a turn. In a turn an
 * Editor edits a display buffer made from the variable through the picture, with a mask of
 * editable positions. On leaving, assign parses the buffer back into the variable, the
 * valid-condition runs, and step_after picks the next field or ends the read. readvar,
 * active_text_var, field_value and kill_read consult the reads stack, so routines run from inside
 * a read can see or stop it.
 */
#include "runtime/forms/form.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <ranges>
#include <vector>

#include "runtime/console/console.h"
#include "runtime/forms/picture.h"
#include "runtime/keyboard/keyboard.h"
#include "runtime/platform.h"
#include "runtime/system/frames.h"
#include "runtime/system/vars.h"
#include "runtime/text/strings.h"

namespace rt::forms {
namespace {

Forms& forms() { return platform().forms; }

// ---- Display and editing masks ----

std::string display(const Field& f) {
  // Number fields always go through the picture; a text field with an empty picture shows its
  // variable unchanged.
  if (f.number) return pic::format(*f.number, f.picture);
  if (f.picture.empty()) return *f.text;
  return pic::format(*f.text, f.picture);
}

bool has_template(const Field& f) { return !f.pic.tmpl.empty(); }

// Editable positions of the display buffer.
std::vector<bool> editable_mask(const Field& f, size_t width) {
  // Without a template every buffer position is editable.
  std::vector<bool> mask(width, true);
  if (!has_template(f)) return mask;
  const std::string& t = f.pic.tmpl;
  for (size_t i = 0; i < width; ++i) {
    // Buffer positions past the template count as 'X': editable for text, not for numbers.
    char c = i < t.size() ? t[i] : 'X';
    // Number fields edit only digit positions, so separators and other template characters stay
    // fixed.
    mask[i] = f.number ? (c == '9' || c == '#') : pic::is_position(c);
  }
  return mask;
}

bool accepts(const Field& f, size_t pos, char c) {
  auto uc = static_cast<unsigned char>(c);
  if (uc < 32 || uc == 127) return false;
  bool digit = c >= '0' && c <= '9';
  // Number fields accept a digit, minus or space at any editable position, whatever the template
  // character there.
  if (f.number) return digit || c == '-' || c == ' ';
  if (!has_template(f) || pos >= f.pic.tmpl.size()) return true;
  char t = f.pic.tmpl[pos];
  // Bytes 128 and up count as letters, which covers the accented code page 437 characters.
  bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || uc >= 128;
  switch (t) {
    case '9': return digit;
    case '#': return digit || c == ' ' || c == '-' || c == '+';
    case 'A': return letter;
    case 'N': return letter || digit;
    default: return true;
  }
}

bool upper_at(const Field& f, size_t pos) {
  if (f.pic.has('!')) return true;
  return has_template(f) && pos < f.pic.tmpl.size() && f.pic.tmpl[pos] == '!';
}

// The value the buffer stands for, stored into the field's variable.
void assign(Field& f, const std::string& buf, const std::vector<bool>& mask) {
  if (f.number) {
    std::string t = f.pic.tmpl;
    // Digits right of the template's '.' build the fraction: for template "999.99" and buffer "
    // 12.50", ip becomes 12, then dp becomes 0.5 + 0.00, so 12.5 is stored. A '-' anywhere in the
    // buffer makes the value negative.
    size_t point = t.find('.');
    bool negative = false;
    double ip = 0, dp = 0, scale = 0.1;
    for (size_t i = 0; i < buf.size(); ++i) {
      char c = buf[i];
      if (c == '-') negative = true;
      if (!mask[i] || c < '0' || c > '9') continue;
      if (point != std::string::npos && i > point) {
        dp += (c - '0') * scale;
        scale /= 10;
      } else {
        ip = ip * 10 + (c - '0');
      }
    }
    // Without a template the digit scan is discarded and the whole buffer is converted by
    // text_value.
    if (!has_template(f)) {
      *f.number = text_value(buf);
      return;
    }
    *f.number = negative ? -(ip + dp) : ip + dp;
    return;
  }
  std::string out;
  // With "@R" only the editable positions reach the variable, so template literals are dropped.
  if (has_template(f) && f.pic.has('R')) {
    for (size_t i = 0; i < buf.size(); ++i)
      if (mask[i]) out.push_back(buf[i]);
  } else {
    out = buf;
  }
  *f.text = pad_right(out, static_cast<size_t>(f.text_len));
}

void draw(const Field& f, uint8_t attr) { con::say(f.row, f.col, display(f), attr); }

// ---- One field's edit ----

enum class Exit { Esc, Up, Down, Enter, Full, End, Top, Killed };

// Edits one field. Position helpers return mask.size() for "none", and cur equals buf.size() once
// the field is typed full. changed records whether the buffer differs since the last store;
// first_key drives the "K" clear.
struct Editor {
  Field& f;
  Read& read;
  std::string buf;
  std::vector<bool> mask;
  size_t cur = 0;
  bool first_key = true;
  bool changed = false;
  bool insert = false;

  Editor(Field& field, Read& r) : f(field), read(r) { load(); }

  void load() {
    buf = display(f);
    mask = editable_mask(f, buf.size());
    cur = first_pos();
  }

  size_t first_pos() const {
    for (size_t i = 0; i < mask.size(); ++i)
      if (mask[i]) return i;
    return mask.size();
  }
  size_t next_pos(size_t from) const {
    for (size_t i = from + 1; i < mask.size(); ++i)
      if (mask[i]) return i;
    return mask.size();
  }
  // Looks strictly before from, so from == buf.size() gives the last editable position.
  size_t prev_pos(size_t from) const {
    for (size_t i = from; i-- > 0;)
      if (mask[i]) return i;
    return mask.size();
  }
  size_t last_pos() const {
    for (size_t i = mask.size(); i-- > 0;)
      if (mask[i]) return i;
    return mask.size();
  }

  void show() {
    con::say(f.row, f.col, buf, f.enhanced);
    // A cursor past the last position stands just right of the field.
    con::set_cursor(f.row, f.col + static_cast<int>(std::min(cur, buf.size())));
  }

  void clear_buffer() {
    for (size_t i = 0; i < buf.size(); ++i)
      if (mask[i]) buf[i] = ' ';
    if (f.number) {
      // Separators show only between digits once the user types.
      for (size_t i = 0; i < buf.size(); ++i)
        if (!mask[i]) buf[i] = ' ';
    }
    // Example: with template "9,999", typing '1' at position 0 makes fix_separators show ',' at
    // position 1.
    cur = first_pos();
  }

  void fix_separators() {
    if (!f.number || !has_template(f)) return;
    const std::string& t = f.pic.tmpl;
    bool swap = f.pic.has('E');
    for (size_t i = 0; i < buf.size() && i < t.size(); ++i) {
      if (mask[i]) continue;
      char c = t[i];
      // A '.' is always shown; a ',' only when a digit stands left of it. With "E" the two marks
      // are swapped.
      if (c == ',' || c == '.') {
        bool digit_left = i > 0 && buf[i - 1] >= '0' && buf[i - 1] <= '9';
        char shown = c;
        if (swap) shown = c == ',' ? '.' : ',';
        buf[i] = (c == '.' || digit_left) ? shown : ' ';
      }
    }
  }

  // Remove the character at pos, pulling the following editable ones left.
  void delete_at(size_t pos) {
    if (pos >= buf.size() || !mask[pos]) return;
    // Walks the editable positions from pos, each taking the next one's character; the last one is
    // blanked. Literal positions in between are skipped.
    size_t i = pos;
    size_t j = next_pos(i);
    while (j < buf.size()) {
      buf[i] = buf[j];
      i = j;
      j = next_pos(j);
    }
    buf[i] = ' ';
    changed = true;
  }

  void store() {
    if (changed) assign(f, buf, mask);
  }

  // Returns true when the field is full and must move on.
  bool type(char c) {
    // The clear happens only on the first key, and edit keys also reset first_key, so moving the
    // cursor before typing prevents it.
    if (first_key && f.pic.has('K')) clear_buffer();
    first_key = false;
    // Typing into a full field is ignored without a beep.
    if (cur >= buf.size()) return false;
    if (!accepts(f, cur, c)) {
      // 700 Hz for one clock tick.
      con::beep(700, 1);
      return false;
    }
    if (upper_at(f, cur)) c = upper_char(c);
    if (insert) {
      // Shift the editable characters right of the cursor one place on.
      size_t last = last_pos();
      // From the last editable position back to the cursor each takes its editable predecessor's
      // character; the character in the last position is lost.
      size_t i = last;
      while (i != buf.size() && i > cur) {
        size_t p = prev_pos(i);
        if (p == buf.size() || p < cur) break;
        buf[i] = buf[p];
        i = p;
      }
    }
    buf[cur] = c;
    changed = true;
    fix_separators();
    cur = next_pos(cur);
    // True when no editable position follows the one just typed.
    return cur >= buf.size();
  }

  // A bound hot key runs with the typed text stored in the variable; the
  // field is drawn again from the variable afterwards. True when the hot
  // key consumed the key.
  bool run_hot_key(int k) {
    store();
    changed = false;
    const bool consumed = kb::run_hot_key(k, f.name);
    const size_t keep = cur;
    // load() moves the cursor to the first position, so it is put back, then moved on when it
    // lands on a literal.
    load();
    cur = std::min(keep, buf.size());
    if (cur < buf.size() && !mask[cur]) cur = next_pos(cur);
    return consumed;
  }

  // The keys that leave the field.
  static std::optional<Exit> exit_of(int k) {
    switch (k) {
      case kb::kEsc: return Exit::Esc;
      case kb::kUp:
      case kb::kShiftTab: return Exit::Up;
      case kb::kDown:
      case kb::kTab: return Exit::Down;
      case kb::kEnter: return Exit::Enter;
      case kb::kPgUp:
      case kb::kPgDn:
      case kb::kCtrlW: return Exit::End;
      case kb::kCtrlHome: return Exit::Top;
      default: return std::nullopt;
    }
  }

  // The position after the last character typed (the first position when
  // the field is empty).
  size_t end_pos() const {
    for (size_t i = buf.size(); i-- > 0;) {
      // The cursor goes after the last non-blank character, but stays on it when it fills the last
      // editable position.
      if (mask[i] && buf[i] != ' ') return next_pos(i) == buf.size() ? i : next_pos(i);
    }
    return first_pos();
  }

  // The keys that move the cursor or edit in place; false for any other.
  bool edit_key(int k) {
    switch (k) {
      case kb::kLeft: {
        // cur may be buf.size() after the field filled; prev_pos then gives the last editable
        // position.
        const size_t p = prev_pos(std::min(cur, buf.size()));
        if (p < buf.size()) cur = p;
        break;
      }
      case kb::kRight: {
        const size_t p = next_pos(cur);
        if (p < buf.size()) cur = p;
        break;
      }
      case kb::kHome: cur = first_pos(); break;
      case kb::kEnd: cur = end_pos(); break;
      case kb::kBackspace:
      case kb::kCtrlBackspace: {
        const size_t p = prev_pos(std::min(cur, buf.size()));
        if (p < buf.size()) {
          cur = p;
          delete_at(p);
          fix_separators();
        }
        break;
      }
      case kb::kDel:
        delete_at(cur);
        fix_separators();
        break;
      case kb::kIns: insert = !insert; break;
      default: return false;
    }
    first_key = false;
    return true;
  }

  Exit run() {
    while (true) {
      show();
      const int k = kb::inkey(0);
      // A hot key goes first; only when it did not consume the key is the key treated as an exit,
      // edit or typed character.
      if (kb::get_key(k)) {
        const bool consumed = run_hot_key(k);
        // The hot key may have called kill_read; the kill is checked before anything else.
        if (read.killed) return Exit::Killed;
        if (consumed) continue;
      }
      if (const auto how = exit_of(k)) return *how;
      if (edit_key(k)) continue;
      // Printable bytes 32 to 255 except 127 are typed. With the confirm switch on, a full field
      // keeps the cursor past its end until an exit key.
      if (k >= 32 && k <= 255 && k != 127 && type(static_cast<char>(k)) && !forms().confirm) return Exit::Full;
    }
  }
};

bool enterable(Field& f) { return !f.when || f.when(); }

// The next field from `from` in direction dir (+1/-1) whose when-condition
// passes; -1 when there is none.
int find_field(Read& r, int from, int dir) {
  // from = -1 with dir = +1 starts the search at field 0.
  for (int i = from + dir; i >= 0 && i < static_cast<int>(r.fields.size()); i += dir) {
    if (enterable(r.fields[i])) return i;
  }
  return -1;
}

std::string field_text(const Field& f) {
  if (f.number) return vars::show_number(*f.number);
  return *f.text;
}

}  // namespace

namespace {

void place(Field f) {
  // Names are upper-cased so field_value can match them whatever case it is given.
  f.name = upper(f.name);
  // The colours are taken now, so a later colour change does not affect this field's drawing.
  f.unselected = con::colors().unselected;
  f.enhanced = con::colors().enhanced;
  f.pic = pic::parse(f.picture);
  draw(f, f.unselected);
  forms().pending.push_back(std::move(f));
}

}  // namespace

void get(int row, int col, std::string name, std::string* var, std::string picture, Condition valid, Condition when) {
  Field f;
  f.row = row;
  f.col = col;
  f.name = std::move(name);
  f.picture = std::move(picture);
  f.text = var;
  // The variable's current length becomes the length assign pads to.
  f.text_len = static_cast<int>(var->size());
  f.valid = std::move(valid);
  f.when = std::move(when);
  place(std::move(f));
}

void get(int row, int col, std::string name, double* var, std::string picture, Condition valid, Condition when) {
  Field f;
  f.row = row;
  f.col = col;
  f.name = std::move(name);
  f.picture = std::move(picture);
  f.number = var;
  f.valid = std::move(valid);
  f.when = std::move(when);
  place(std::move(f));
}

void clear_gets() { forms().pending.clear(); }
size_t pending_count() { return forms().pending.size(); }

namespace {

// Where the read goes once a field is left in a way its valid-condition
// accepted: the field to edit next, or the end of the read.
struct Step {
  int next = -1;
  bool end = false;
};

Step step_after(Read& r, int pos, Exit how) {
  switch (how) {
    case Exit::Up: {
      const int p = find_field(r, pos, -1);
      // Up and Down stay on the current field when there is no enterable field that way.
      return {p >= 0 ? p : pos, false};
    }
    case Exit::Down: {
      const int p = find_field(r, pos, +1);
      return {p >= 0 ? p : pos, false};
    }
    case Exit::Enter:
    case Exit::Full: {
      const int p = find_field(r, pos, +1);
      // Enter and Full end the read when no enterable field follows.
      return {p, p < 0};
    }
    case Exit::Top: {
      const int p = find_field(r, -1, +1);
      return {p >= 0 ? p : pos, false};
    }
    // Esc, End and Killed end the read, keeping pos.
    default: return {pos, true};
  }
}

// One field's turn: edited until it is left in a way its valid-condition
// accepts, or the read ends (Esc puts the value back as it was).
Step field_turn(Read& r, int pos, bool& updated) {
  Field& f = r.fields[pos];
  // The values on entry are kept so Esc can restore them.
  const std::string orig_text = f.text ? *f.text : std::string();
  const double orig_number = f.number ? *f.number : 0;
  Editor ed(f, r);
  while (true) {
    const Exit how = ed.run();
    if (how == Exit::Killed) return {pos, true};
    if (how == Exit::Esc) {
      if (f.text) *f.text = orig_text;
      if (f.number) *f.number = orig_number;
      return {pos, true};
    }
    // The buffer is stored and reloaded, so the field shows the variable as the picture formats it
    // while the valid-condition runs.
    ed.store();
    if (ed.changed) updated = true;
    ed.changed = false;
    ed.load();
    con::say(f.row, f.col, ed.buf, f.enhanced);
    con::set_cursor(f.row, f.col + static_cast<int>(ed.buf.size()));
    const bool valid = !f.valid || f.valid();
    // Checked after the valid-condition, since it may call kill_read.
    if (r.killed) return {pos, true};
    if (valid) return step_after(r, pos, how);
    // A rejected value is reloaded and the "K" clear applies again on the next typed key.
    ed.load();
    ed.first_key = true;
  }
}

}  // namespace

bool read(std::source_location where) {
  WaitLine line(where);
  Read r;
  Forms& state = forms();
  r.fields = std::move(state.pending);
  // The moved-from list is cleared so pending is empty for the next get().
  state.pending.clear();
  state.reads.push_back(&r);
  // Pops this read off the stack on every way out of read(), including an exception.
  struct Pop {
    ~Pop() { forms().reads.pop_back(); }
  } pop;

  bool updated = false;
  int pos = find_field(r, -1, +1);
  while (pos >= 0 && !r.killed) {
    r.current = pos;
    const Step step = field_turn(r, pos, updated);
    // Each field is redrawn unselected once its turn ends.
    draw(r.fields[pos], r.fields[pos].unselected);
    if (step.end) break;
    pos = step.next;
  }
  r.current = -1;
  return updated;
}

namespace {

// The field being edited by the innermost read that edits one.
const Field* active_field() {
  // The innermost read with a field in its turn wins, so an inner read between turns falls back to
  // an outer read's field.
  for (const Read* r : std::views::reverse(forms().reads))
    if (r->current >= 0) return &r->fields[r->current];
  return nullptr;
}

}  // namespace

std::string readvar() {
  const Field* f = active_field();
  return f ? f->name : std::string();
}

std::string* active_text_var() {
  const Field* f = active_field();
  return f ? f->text : nullptr;
}

void kill_read() {
  auto& reads = forms().reads;
  if (!reads.empty()) reads.back()->killed = true;
}

void set_confirm(bool on) { forms().confirm = on; }
bool confirm() { return forms().confirm; }

std::optional<std::string> field_value(std::string_view name) {
  std::string n = upper(name);
  // Reads are searched innermost first, and within a read the first field with the name wins.
  for (const Read* r : std::views::reverse(forms().reads))
    for (const auto& f : r->fields)
      if (f.name == n) return field_text(f);
  return std::nullopt;
}

// Drops the pending list and the read stack and turns confirm off.
void reset() { forms() = Forms{}; }

}  // namespace rt::forms
