// The meaning of one complete terminal key sequence (the decoder in
// key_decoder.h finds where a sequence starts and ends; this says which key
// it is). Every function answers 0 for sequences that are no key of the
// program; the decoder drops those.
#pragma once

#include <cstdint>
#include <string_view>

namespace rt::term {

// A control byte (0x00-0x1F or 0x7F) typed on its own. backspace_byte is the
// byte the terminal's Backspace key sends.
int control_key(uint8_t byte, uint8_t backspace_byte);

// CSI: ESC [ params final. params holds everything between "[" and the
// final byte ("1;5" for ESC [ 1 ; 5 D).
int csi_key(std::string_view params, char final_byte);

// SS3: ESC O [params] final.
int ss3_key(std::string_view params, char final_byte);

// A key reported with its modifiers by the keyboard protocols that do so:
// a Unicode code point and the protocol's modifier value (1 + shift 1,
// alt 2, ctrl 4, others above).
int modified_text_key(int code_point, int modifiers);

}  // namespace rt::term
