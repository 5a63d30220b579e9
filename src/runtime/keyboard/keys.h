// Key codes, as the program knows them.
//
// Printable keys are their code page 437 byte. The character of any key is
// its code modulo 256 (Alt+B, 304, gives "0").
#pragma once

namespace rt::kb {

enum Key : int {
  kNone = 0,
  kHome = 1,
  kCtrlRight = 2,
  kPgDn = 3,
  kRight = 4,
  kUp = 5,
  kEnd = 6,
  kDel = 7,
  kBackspace = 8,
  kTab = 9,
  kEnter = 13,
  kPgUp = 18,
  kLeft = 19,
  kIns = 22,
  kCtrlW = 23,
  kCtrlEnd = 23,
  kDown = 24,
  kCtrlLeft = 26,
  kEsc = 27,
  kF1 = 28,
  kCtrlHome = 29,
  kCtrlPgDn = 30,
  kCtrlPgUp = 31,
  kCtrlBackspace = 127,
  kShiftTab = 271,
  kF2 = -1,
  kF3 = -2,
  kF4 = -3,
  kF5 = -4,
  kF6 = -5,
  kF7 = -6,
  kF8 = -7,
  kF9 = -8,
  kF10 = -9,
  kF11 = -40,
  kF12 = -41,
  // Alt + letter: 256 + the letter's keyboard scan code.
  kAltQ = 272,
  kAltW = 273,
  kAltE = 274,
  kAltR = 275,
  kAltT = 276,
  kAltY = 277,
  kAltU = 278,
  kAltI = 279,
  kAltO = 280,
  kAltP = 281,
  kAltA = 286,
  kAltS = 287,
  kAltD = 288,
  kAltF = 289,
  kAltG = 290,
  kAltH = 291,
  kAltJ = 292,
  kAltK = 293,
  kAltL = 294,
  kAltZ = 300,
  kAltX = 301,
  kAltC = 302,
  kAltV = 303,
  kAltB = 304,
  kAltN = 305,
  kAltM = 306,
};

// The Alt code of a letter ('a'..'z' or 'A'..'Z'), 0 for anything else.
int alt_code(char letter);

// The character of a key: its code modulo 256 (negative codes included).
inline unsigned char key_char(int code) { return static_cast<unsigned char>(((code % 256) + 256) % 256); }

}  // namespace rt::kb
