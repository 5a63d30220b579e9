/*
 * Turns one complete key sequence into the program's key code, or 0 when it is no key the program
 * knows. csi_key and ss3_key split the parameter text with parse_params and turn the modifier
 * value into bits with mod_bits. The final byte or leading number then goes through the small
 * lookups, and special_key or function_key filter the result by modifiers. Text keys with
 * modifiers go through modified_text_key, which reuses control_key for Ctrl+letter.
 */
#include "runtime/terminal/key_sequences.h"

#include <array>

#include "runtime/keyboard/keys.h"
#include "runtime/text/cp437.h"

namespace rt::term {
namespace {

using namespace rt::kb;

// Modifier bits as the terminals report them (value - 1). Caps Lock and
// Num Lock (64, 128 in the keyboard protocols that send them) change nothing.
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;
constexpr int kOtherMods = 8 | 16 | 32;  // meta, super, hyper

struct Params {
  std::array<int, 4> value{};  // -1: not given
  int count = 0;
  bool is_private = false;  // "<", "=", ">" or "?" first: replies and mouse, not keys

  // Fields past count and fields given empty both give fallback, so ESC [ 1 ; C reads like ESC [
  // C.
  int at(int i, int fallback) const { return i < count && value[i] >= 0 ? value[i] : fallback; }
};

// "1;5" -> {1, 5}; sub-parameters after ":" are ignored.
Params parse_params(std::string_view text) {
  Params p;
  p.value.fill(-1);
  // A private sequence returns with count 0; callers check is_private and answer 0.
  if (!text.empty() && (text[0] == '<' || text[0] == '=' || text[0] == '>' || text[0] == '?')) {
    p.is_private = true;
    return p;
  }
  int field = 0;
  bool in_sub = false;
  // Empty text has no fields; otherwise each ';' opens one more, so "1;5" ends with count 2 and
  // value {1, 5, -1, -1}. Fields past the fourth are dropped.
  p.count = text.empty() ? 0 : 1;
  for (char c : text) {
    if (c == ';') {
      ++field;
      in_sub = false;
      if (field < static_cast<int>(p.value.size())) p.count = field + 1;
    } else if (c == ':') {
      in_sub = true;
    } else if (c >= '0' && c <= '9' && !in_sub && field < static_cast<int>(p.value.size())) {
      int& v = p.value[field];
      if (v < 0) v = 0;
      // Growth stops at six digits, so a long digit run cannot overflow int.
      if (v < 100000) v = v * 10 + (c - '0');
    }
  }
  return p;
}

// 5 gives 4 (kCtrl), 3 gives 2 (kAlt), and 0 or 1 gives no bits.
int mod_bits(int modifiers) { return modifiers > 1 ? (modifiers - 1) & 0xFF : 0; }

// A cursor or editing key with modifiers: Shift alone changes nothing, Ctrl
// has codes for some keys, anything else has no code.
int special_key(int base, int bits) {
  // Shift alone falls through to the base key. Ctrl+Up, Ctrl+Down, Ctrl+Ins and Ctrl+Del reach the
  // default and give 0.
  if (bits & (kAlt | kOtherMods)) return 0;
  if (!(bits & kCtrl)) return base;
  switch (base) {
    case kRight: return kCtrlRight;
    case kLeft: return kCtrlLeft;
    case kHome: return kCtrlHome;
    case kEnd: return kCtrlEnd;
    case kPgUp: return kCtrlPgUp;
    case kPgDn: return kCtrlPgDn;
    default: return 0;
  }
}

// Function keys with any modifier are other keys, unknown here.
int function_key(int base, int bits) { return bits ? 0 : base; }

int arrow_or_home(char final_byte) {
  switch (final_byte) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    default: return 0;
  }
}

int f1_to_f4(char final_byte) {
  switch (final_byte) {
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return 0;
  }
}

// The number in ESC [ n ~ (vt220, xterm, linux console, rxvt).
int tilde_key(int n, bool* is_function) {
  *is_function = false;
  // is_function stays false for the cursor and editing numbers and turns true past them, so 2
  // gives kIns and 15 gives kF5 as a function key.
  switch (n) {
    case 1:
    case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4:
    case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    default: break;
  }
  *is_function = true;
  switch (n) {
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return 0;
  }
}

// ESC [ 5 ; 5 ~ traces as kPgUp, not a function key, then Ctrl gives kCtrlPgUp. ESC [ 15 ; 2 ~ is
// a function key with Shift and gives 0.
int tilde_like(int n, int bits) {
  bool is_function = false;
  int base = tilde_key(n, &is_function);
  if (base == 0) return 0;
  return is_function ? function_key(base, bits) : special_key(base, bits);
}

}  // namespace

// The byte matching backspace_byte is Backspace, and the other of 0x08 and 0x7F is Ctrl+Backspace.
// Other control bytes come back as their own value.
int control_key(uint8_t byte, uint8_t backspace_byte) {
  switch (byte) {
    case 0x00:            // Ctrl+Space: 0 is "no key"
    case 0x03: return 0;  // Ctrl+C never reaches the program
    case 0x08:
    case 0x7F: return byte == backspace_byte ? kBackspace : kCtrlBackspace;
    case 0x0A:
    case 0x0D: return kEnter;
    default: return byte < 0x20 ? byte : 0;
  }
}

int csi_key(std::string_view params, char final_byte) {
  Params p = parse_params(params);
  if (p.is_private) return 0;
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    // For ESC [ 1 ; 5 C, at(1, 1) is 5, so the bits are kCtrl and the result is kCtrlRight.
    case 'F': return special_key(arrow_or_home(final_byte), mod_bits(p.at(1, 1)));
    case 'a': return kUp;  // rxvt: Shift+arrows
    case 'b': return kDown;
    case 'c': return kRight;
    case 'd': return kLeft;
    case 'Z': return kShiftTab;
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return function_key(f1_to_f4(final_byte), mod_bits(p.at(1, 1)));
    case '~':
      // A first field of 27 is the form ESC [ 27 ; modifiers ; code point ~.
      if (p.at(0, 0) == 27) return modified_text_key(p.at(2, 0), p.at(1, 1));
      return tilde_like(p.at(0, 0), mod_bits(p.at(1, 1)));
    // rxvt marks the modifier with the final byte, so the bits are fixed here.
    case '^': return tilde_like(p.at(0, 0), kCtrl);  // rxvt
    case '@': return tilde_like(p.at(0, 0), kCtrl | kShift);
    case '$': return tilde_like(p.at(0, 0), kShift);
    case 'u': return modified_text_key(p.at(0, 0), p.at(1, 1));
    default: return 0;
  }
}

int ss3_key(std::string_view params, char final_byte) {
  Params p = parse_params(params);
  if (p.is_private) return 0;
  // Old xterms put the modifier alone ("5A"), newer ones as "1;5A".
  int bits = mod_bits(p.count >= 2 ? p.at(1, 1) : p.at(0, 1));
  switch (final_byte) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F': return special_key(arrow_or_home(final_byte), bits);
    case 'P':
    case 'Q':
    case 'R':
    case 'S': return function_key(f1_to_f4(final_byte), bits);
    case 'M': return kEnter;                   // keypad Enter in application mode
    case 'a': return special_key(kUp, kCtrl);  // rxvt: Ctrl+arrows
    case 'b': return special_key(kDown, kCtrl);
    case 'c': return special_key(kRight, kCtrl);
    case 'd': return special_key(kLeft, kCtrl);
    case 'X': return '=';
    default: break;
  }
  // The keypad in application mode: ESC O j .. ESC O y are * + , - . / 0-9.
  if (final_byte >= 'j' && final_byte <= 'y') return "*+,-./0123456789"[final_byte - 'j'];
  return 0;
}

int modified_text_key(int code_point, int modifiers) {
  int bits = mod_bits(modifiers);
  bool ctrl = bits & kCtrl, alt = bits & (kAlt | kOtherMods), shift = bits & kShift;
  switch (code_point) {
    case 13: return alt ? 0 : kEnter;
    case 9: return (ctrl || alt) ? 0 : (shift ? kShiftTab : kTab);
    case 27: return kEsc;
    case 8:
    case 127: return alt ? 0 : (ctrl ? kCtrlBackspace : kBackspace);
    default: break;
  }
  bool letter = (code_point >= 'a' && code_point <= 'z') || (code_point >= 'A' && code_point <= 'Z');
  if (letter) {
    if (ctrl && alt) return 0;
    if (alt) return alt_code(static_cast<char>(code_point));
    if (ctrl) {
      // Masking maps either case to its control byte. 'h' gives 0x08, returned as Backspace
      // directly, because control_key with 0x7F as the Backspace byte would call it
      // Ctrl+Backspace. 'c' gives 0x03 and so 0.
      int byte = code_point & 0x1F;
      return byte == 0x08 ? kBackspace : control_key(static_cast<uint8_t>(byte), 0x7F);
    }
    // Only lowercase is raised; an uppercase code point already carries its shift.
    if (shift && code_point >= 'a') return code_point - 'a' + 'A';
    return code_point;
  }
  if (ctrl || alt || code_point < 32) return 0;
  uint8_t byte = rt::cp437_from_unicode(static_cast<char32_t>(code_point));
  // Bytes below 0x20 and 0x7F are refused, so text never comes out as a control key value.
  return (byte >= 0x20 && byte != 0x7F) ? byte : 0;
}

}  // namespace rt::term
