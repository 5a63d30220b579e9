// Pictures: how a number or a text is shown in a field, a report line or a
// message.
//
// A picture is an optional function part, "@" and letters up to the first
// blank ("@E", "@R", "@!", "@RK", "@!X"), then a template ("99,999.99",
// "999.999-9"). A picture without "@" is all template.
//
// Functions this layer acts on when showing a value:
//   E  number: the thousands mark and the decimal mark trade places
//      (1.234,50 instead of 1,234.50);
//   R  text: the template's position characters take the text's characters
//      in order and every other template character is inserted;
//   !  text: letters become capitals (code page 437 accented letters too);
//   Z  number: zero shows as blanks;
//   B  number: left-aligned in the picture's width.
// Other letters (K, X, ...) only matter while a field is edited and are kept
// in Picture::functions for the form editor.
//
// Template characters:
//   9 #          a digit position (numbers) or a character position (texts);
//   X A N !      a character position (texts; "!" also makes it a capital);
//   ,            numbers: thousands mark, shown only with a digit to its left
//                (a blank otherwise);
//   .            numbers: the decimal mark (the first one);
//   anything else is shown as it stands.
// Template letters are upper case; a lower-case letter is a literal.
//
// Numbers:
//   - the decimals are rounded, halves away from zero, on the number's
//     shortest faithful decimal form (15 significant digits), so 1.005 shows
//     as 1.01 at two decimals although the double is slightly below it;
//   - the integer part fills the digit positions from the right; a zero
//     integer part still shows one 0 ("@E 999,999" shows 0 as "      0");
//   - a negative number has "-" just left of its first digit; a number
//     whose rounded value is zero shows no sign;
//   - a number that does not fit (no room for a digit or for the sign)
//     shows "*" in every position of the picture, width kept;
//   - a number picture without any digit position ("", "@E") shows the
//     number as str() would in a field of 10 integer digits, with no
//     decimals when the number is whole and two otherwise: a double does not
//     say how many decimals it was meant to have, and ten digits hold every
//     quantity and code this program keeps.
#pragma once

#include <string>
#include <string_view>

namespace rt::pic {

struct Picture {
  std::string functions;  // function letters, upper case, without "@"
  std::string tmpl;       // the template; empty when the picture has none
  bool has(char f) const;
};

Picture parse(std::string_view picture);

// A template character that takes a character of the value (9 # X A N !).
bool is_position(char template_char);
// Number of positions in the template.
int positions(const Picture& p);
// Columns the picture shows; 0 when it has no template (a text then shows
// in its own width).
int width(const Picture& p);

// A number through a number picture.
std::string format(double value, std::string_view picture);
// A text through a text picture.
std::string format(std::string_view text, std::string_view picture);

// A number right-aligned in width columns with the given decimals ("."),
// rounded halves away from zero; "*" in every column when it does not fit.
std::string str(double value, int width = 10, int decimals = 0);

}  // namespace rt::pic
