// The message line and the dialog services every screen uses.
//
// Row 42 is the message line; the menu bar writes "Mensagem->" in its
// first ten columns and messages, questions and hints start at column 10.
#pragma once

#include <string>
#include <string_view>

namespace zmab {

// A message that waits for Enter (with a beep; keys typed ahead are lost).
int MSG(std::string_view text);
// A notice shown for up to 3 seconds (any key ends it); leaves "w/b" set.
int MSG2(std::string_view text);
// A yes/no question: "S", "N", or "0" when left with Esc. It ends the form
// read it is asked from.
std::string CONF(std::string_view question);
// Hint of a form field (its when-condition); always true.
bool DICA(std::string_view text);
// Sliding hint of a light-bar menu prompt; returns "".
std::string UDF(std::string_view text);
// Framed box with a shadow; sets and leaves the colour "b/w,r/w,bg,,b/w".
bool SOMBRA(int top, int left, int bottom, int right);
// Progress box, called as the last test of a loop condition; always true.
bool PROCESSA();

}  // namespace zmab
