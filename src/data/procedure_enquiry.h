// The procedure enquiry: a procedure code and its check digit are typed,
// and the screen shows what the planning instruments say of that procedure
// (group, subgroup, complexity, financing, rubric, value, and which
// planning spreadsheet and programming map apply to it).
//
// No menu entry or screen calls it: it stands ready for an installation
// that wants to offer it.
#pragma once

namespace zmab {

// The enquiry screen; prompts again after every procedure shown and
// returns on Esc at the prompt, with every table closed.
void PESPRC();
// Valid-condition of the enquiry's check-digit field, given the typed
// procedure number: Up always passes; a wrong digit is refused with a
// message; a number not in the planning procedures opens a browse by name,
// whose row then fills the fields and sends the cursor back to the number.
bool PVERTAB(double code);

}  // namespace zmab
