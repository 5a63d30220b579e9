// Form input: fields placed on the screen, then one modal read over them.
//
// A routine places its fields (get), each on a text or number variable of
// its own, with a picture, a when-condition and a valid-condition; the
// fields wait in the pending list until read() runs one modal read over all
// of them and empties the list. Keys during the read:
//   - typing edits the field through its picture ("K" clears the field at
//     the first key typed into it; a field typed full moves on as with Enter
//     unless the confirm switch is on);
//   - Down, Tab and Enter move to the next field and Up and Shift+Tab to the
//     previous one once the field's valid-condition passed; Down on the last
//     field and Up on the first stay; Enter on the last field, PgUp, PgDn and
//     Ctrl+W end the read once the valid-condition passed; Ctrl+Home goes to
//     the first field;
//   - Esc ends the read at once, puts the field's value back as it was when
//     the field was entered and validates nothing;
//   - a bound hot key runs with the typed text stored in the variable, and
//     the field is redrawn from the variable afterwards.
// A field whose when-condition is false is passed over. While a
// valid-condition runs the cursor stands just after the field's text. A
// routine run from the read (a hot key, a valid-condition) may end it with
// kill_read(): the read then ends as soon as control comes back to it,
// keeping whatever the variables hold.
#pragma once

#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace rt::forms {

using Condition = std::function<bool()>;

// Place a field on a text variable. The picture decides the display and
// the editing; the variable's length is the field's length when the picture
// has no template. The field is drawn at once in the unselected colour of
// the colour string in force, which it keeps for the read.
void get(int row, int col, std::string name, std::string* var, std::string picture = {}, Condition valid = {},
         Condition when = {});
// Place a field on a number variable.
void get(int row, int col, std::string name, double* var, std::string picture = {}, Condition valid = {},
         Condition when = {});

// Drop the pending fields (a read not yet started).
void clear_gets();
size_t pending_count();

// Run a modal read over the pending fields (the pending list is emptied).
// Returns true when a field was changed. last_key() tells how it ended.
// Hot keys see the caller's routine at the line of this call.
bool read(std::source_location where = std::source_location::current());

// Name of the variable being edited by the innermost read, upper case; a
// grid cell is the array name with the item number in brackets
// ("VCODPA[7]"). "" when no read is active.
std::string readvar();
// The text variable of the field being edited by the innermost read
// (nullptr for a number field or when no read is active): look-ups store a
// chosen code there, and the read redraws the field from it.
std::string* active_text_var();
// Mark the innermost active read to end (see above). Nothing happens when
// no read is active.
void kill_read();

// The confirm switch: on, a field typed full waits for Enter.
void set_confirm(bool on);
bool confirm();

// Value of a field of an active read, by name, as the console shows it
// (help footer).
std::optional<std::string> field_value(std::string_view name);

// Reset every read and the pending list (tests).
void reset();

}  // namespace rt::forms
