/*
 * Maps a letter of either case to its Alt key code through a table in alphabetical order, because
 * the Alt codes follow scan codes rather than the alphabet.
 */
#include "runtime/keyboard/keys.h"

namespace rt::kb {

int alt_code(char letter) {
  static const int kCodes[26] = {kAltA, kAltB, kAltC, kAltD, kAltE, kAltF, kAltG, kAltH, kAltI,
                                 kAltJ, kAltK, kAltL, kAltM, kAltN, kAltO, kAltP, kAltQ, kAltR,
                                 kAltS, kAltT, kAltU, kAltV, kAltW, kAltX, kAltY, kAltZ};
  // Either case gives the same index: 'b' and 'B' both give 1, kAltB (304).
  if (letter >= 'a' && letter <= 'z') return kCodes[letter - 'a'];
  if (letter >= 'A' && letter <= 'Z') return kCodes[letter - 'A'];
  return 0;
}

}  // namespace rt::kb
