/*
 * Tests KeyDecoder, which turns terminal input bytes, each stamped with a time in milliseconds,
 * into key codes. It handles plain and control bytes, escape sequences from several terminal
 * families, Alt combinations, keyboard protocols with modifiers, and UTF-8 text mapped to code
 * page 437. The helpers feed timed chunks byte by byte and drain ready keys after each chunk. They
 * then expire far in the future so half sequences settle, and compare the whole key list as text.
 * The tests that follow the case tables call feed, expire, deadline, ready, next and clear
 * directly to pin down the timing.
 */
#include "runtime/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/keyboard/keys.h"

using namespace rt::kb;
using rt::term::KeyDecoder;
using rt::term::KeyDecoderOptions;

namespace {

// Bytes arriving together at one moment.
struct Chunk {
  // The time stamp passed to feed for every byte of the chunk.
  int64_t at_ms;
  std::string bytes;
};

struct Case {
  const char* name;
  std::vector<Chunk> input;
  std::vector<int> keys;
  // Becomes KeyDecoderOptions::backspace_byte, the byte the tty erases with, which decides whether
  // 0x7F or 0x08 is Backspace.
  uint8_t backspace_byte = 0x7F;
};

// Feed the chunks, then let a long time pass so anything pending settles.
std::vector<int> decode(const std::vector<Chunk>& input, KeyDecoderOptions options) {
  KeyDecoder d(options);
  std::vector<int> out;
  int64_t last = 0;
  for (const auto& chunk : input) {
    for (char c : chunk.bytes) d.feed(static_cast<uint8_t>(c), chunk.at_ms);
    while (d.ready()) out.push_back(d.next());
    last = chunk.at_ms;
  }
  // Ten seconds past the last chunk is far beyond the 150 ms default and the longest escape_ms
  // used (2000). A lone ESC therefore becomes Esc, and every unfinished sequence is settled.
  d.expire(last + 10'000);
  while (d.ready()) out.push_back(d.next());
  return out;
}

std::string printable(const std::vector<Chunk>& input) {
  std::string s;
  for (const auto& chunk : input) {
    s += "@" + std::to_string(chunk.at_ms) + "ms[";
    // Bytes are read unsigned so that those of 0x80 and above print as \xNN rather than raw.
    for (unsigned char c : chunk.bytes) {
      if (c == 0x1B) {
        s += "ESC";
      } else if (c < 0x20 || c >= 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", c);
        s += buf;
      } else {
        s += static_cast<char>(c);
      }
    }
    s += "]";
  }
  return s;
}

std::string codes(const std::vector<int>& keys) {
  std::string s = "{";
  // Joining the codes as text makes EXPECT_EQ show both whole lists on failure, e.g. {1, 2}
  // against {1}.
  for (size_t i = 0; i < keys.size(); ++i) s += (i ? ", " : "") + std::to_string(keys[i]);
  return s + "}";
}

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    KeyDecoderOptions options;
    options.backspace_byte = c.backspace_byte;
    std::vector<int> got = decode(c.input, options);
    EXPECT_EQ(codes(got), codes(c.keys)) << c.name << ": " << printable(c.input);
  }
}

// One chunk at time 0, for cases where timing plays no part.
std::vector<Chunk> at0(std::string bytes) { return {{0, std::move(bytes)}}; }

}  // namespace

TEST(KeyDecoder, PlainBytesAndControlKeys) {
  run({
      {"letters", at0("aZ9 "), {'a', 'Z', '9', ' '}},
      {"CR is Enter", at0("\r"), {kEnter}},
      {"LF is Enter", at0("\n"), {kEnter}},
      {"Tab", at0("\t"), {kTab}},
      {"DEL is Backspace", at0("\x7F"), {kBackspace}},
      {"^H is Ctrl+Backspace when DEL is Backspace", at0("\x08"), {kCtrlBackspace}},
      {"^H is Backspace when the tty erases with ^H", at0("\x08"), {kBackspace}, 0x08},
      {"DEL is Ctrl+Backspace when the tty erases with ^H", at0("\x7F"), {kCtrlBackspace}, 0x08},
      {"Ctrl+C is dropped",
       at0("a\x03"
           "b"),
       {'a', 'b'}},
      {"Ctrl+Space is dropped", at0(std::string("a\0b", 3)), {'a', 'b'}},
      {"Ctrl+W", at0("\x17"), {kCtrlW}},
      {"Ctrl+Y", at0("\x19"), {25}},
      {"Ctrl+E keeps its byte", at0("\x05"), {5}},
      {"Ctrl+\\ keeps its byte", at0("\x1C"), {28}},
  });
}

TEST(KeyDecoder, EscapeAndAlt) {
  // The default wait for a byte after ESC is 150 ms: a letter 100 ms later makes Alt, and one at
  // 200 ms stands alone. Alt ignores case, so ESC C is also Alt+C. ESC O left alone is Alt+O,
  // while ESC [ left alone gives Esc and '['.
  run({
      {"lone Esc after the time-out", at0("\x1B"), {kEsc}},
      {"Esc twice", at0("\x1B\x1B"), {kEsc, kEsc}},
      {"Esc, then a letter too late to be Alt", {{0, "\x1B"}, {200, "c"}}, {kEsc, 'c'}},
      {"Esc then a letter within the time-out is Alt", {{0, "\x1B"}, {100, "c"}}, {kAltC}},
      {"Alt+C",
       at0("\x1B"
           "c"),
       {kAltC}},
      {"Alt+Shift+C",
       at0("\x1B"
           "C"),
       {kAltC}},
      {"Alt+S", at0("\x1Bs"), {kAltS}},
      {"Alt+B",
       at0("\x1B"
           "b"),
       {kAltB}},
      {"Alt+digit has no code",
       at0("\x1B"
           "1x"),
       {'x'}},
      {"Alt+Enter has no code", at0("\x1B\r"), {}},
      {"Alt+accented letter keeps the letter", at0("\x1B\xC3\xA7"), {0x87}},
      {"ESC [ timed out", at0("\x1B["), {kEsc, '['}},
      {"ESC O timed out is Alt+O", at0("\x1BO"), {kAltO}},
      {"Esc then an arrow", at0("\x1B\x1B[A"), {kEsc, kUp}},
      {"split sequence within the time-out", {{0, "\x1B["}, {20, "1;5"}, {40, "C"}}, {kCtrlRight}},
      {"half a sequence after the time-out is dropped", {{0, "\x1B[1;5"}, {1200, "x"}}, {'x'}},
  });
}

TEST(KeyDecoder, CursorKeys) {
  // Shift on a cursor key is ignored and the plain key comes back. Keypad 5 in either form gives
  // nothing, and application keypad digits return the characters they print.
  run({
      {"xterm Up", at0("\x1B[A"), {kUp}},
      {"xterm Down", at0("\x1B[B"), {kDown}},
      {"xterm Right", at0("\x1B[C"), {kRight}},
      {"xterm Left", at0("\x1B[D"), {kLeft}},
      {"application Up", at0("\x1BOA"), {kUp}},
      {"application Left", at0("\x1BOD"), {kLeft}},
      {"xterm Home", at0("\x1B[H"), {kHome}},
      {"xterm End", at0("\x1B[F"), {kEnd}},
      {"application Home", at0("\x1BOH"), {kHome}},
      {"application End", at0("\x1BOF"), {kEnd}},
      {"vt220/tmux Home", at0("\x1B[1~"), {kHome}},
      {"vt220/tmux End", at0("\x1B[4~"), {kEnd}},
      {"rxvt Home", at0("\x1B[7~"), {kHome}},
      {"rxvt End", at0("\x1B[8~"), {kEnd}},
      {"Ins", at0("\x1B[2~"), {kIns}},
      {"Del", at0("\x1B[3~"), {kDel}},
      {"PgUp", at0("\x1B[5~"), {kPgUp}},
      {"PgDn", at0("\x1B[6~"), {kPgDn}},
      {"Shift+Tab", at0("\x1B[Z"), {kShiftTab}},
      {"Shift+Up is Up", at0("\x1B[1;2A"), {kUp}},
      {"rxvt Shift+Up is Up", at0("\x1B[a"), {kUp}},
      {"rxvt Shift+Ins is Ins", at0("\x1B[2$"), {kIns}},
      {"keypad Enter", at0("\x1BOM"), {kEnter}},
      {"keypad 5 has no code", at0("\x1B[E\x1B[G"), {}},
      {"application keypad digits", at0("\x1BOp\x1BOy\x1BOn"), {'0', '9', '.'}},
  });
}

TEST(KeyDecoder, CtrlCursorKeys) {
  // Ctrl+Shift reads as Ctrl. Ctrl+Up, Alt+Left and Ctrl+Del have no code, so they are swallowed
  // whole and never reported as their plain keys.
  run({
      {"Ctrl+Right", at0("\x1B[1;5C"), {kCtrlRight}},
      {"Ctrl+Left", at0("\x1B[1;5D"), {kCtrlLeft}},
      {"Ctrl+Home", at0("\x1B[1;5H"), {kCtrlHome}},
      {"Ctrl+End", at0("\x1B[1;5F"), {kCtrlEnd}},
      {"Ctrl+Home, ~ form", at0("\x1B[1;5~"), {kCtrlHome}},
      {"Ctrl+End, ~ form", at0("\x1B[4;5~"), {kCtrlEnd}},
      {"Ctrl+PgUp", at0("\x1B[5;5~"), {kCtrlPgUp}},
      {"Ctrl+PgDn", at0("\x1B[6;5~"), {kCtrlPgDn}},
      {"Ctrl+Shift+Left is Ctrl+Left", at0("\x1B[1;6D"), {kCtrlLeft}},
      {"old xterm Ctrl+Right", at0("\x1BO5C"), {kCtrlRight}},
      {"rxvt Ctrl+Left", at0("\x1BOd"), {kCtrlLeft}},
      {"rxvt Ctrl+PgUp", at0("\x1B[5^"), {kCtrlPgUp}},
      {"Ctrl+Up has no code", at0("\x1B[1;5A"), {}},
      {"Alt+Left has no code", at0("\x1B[1;3D"), {}},
      {"Ctrl+Del has no code", at0("\x1B[3;5~"), {}},
  });
}

TEST(KeyDecoder, FunctionKeys) {
  // Modified function keys and keys past F12 are swallowed whole, so none of their bytes leak out
  // as text.
  run({
      {"F1-F4 SS3", at0("\x1BOP\x1BOQ\x1BOR\x1BOS"), {kF1, kF2, kF3, kF4}},
      {"F1-F4 CSI ~", at0("\x1B[11~\x1B[12~\x1B[13~\x1B[14~"), {kF1, kF2, kF3, kF4}},
      {"F5-F8", at0("\x1B[15~\x1B[17~\x1B[18~\x1B[19~"), {kF5, kF6, kF7, kF8}},
      {"F9-F12", at0("\x1B[20~\x1B[21~\x1B[23~\x1B[24~"), {kF9, kF10, kF11, kF12}},
      {"linux console F1-F5", at0("\x1B[[A\x1B[[B\x1B[[C\x1B[[D\x1B[[E"), {kF1, kF2, kF3, kF4, kF5}},
      {"Shift+F1 has no code", at0("\x1B[1;2P"), {}},
      {"Ctrl+F5 has no code", at0("\x1B[15;5~"), {}},
      {"vt220 F13 has no code", at0("\x1B[25~"), {}},
  });
}

TEST(KeyDecoder, KeyboardProtocolsWithModifiers) {
  // In the CSI u form the first number is the key's character and the second the modifiers. The
  // case with 129 expects plain 'a', so Num Lock is not read as a modifier. The 27;mods;key~ form
  // decodes the same way, and either 127 or 8 counts as Backspace under Ctrl.
  run({
      {"CSI u Ctrl+Backspace", at0("\x1B[127;5u"), {kCtrlBackspace}},
      {"CSI u Backspace", at0("\x1B[127u"), {kBackspace}},
      {"CSI u Enter", at0("\x1B[13u"), {kEnter}},
      {"CSI u Shift+Tab", at0("\x1B[9;2u"), {kShiftTab}},
      {"CSI u Alt+c", at0("\x1B[99;3u"), {kAltC}},
      {"CSI u Ctrl+w", at0("\x1B[119;5u"), {kCtrlW}},
      {"CSI u Ctrl+c is dropped", at0("\x1B[99;5u"), {}},
      {"CSI u with Num Lock", at0("\x1B[97;129u"), {'a'}},
      {"xterm modifyOtherKeys Ctrl+Backspace", at0("\x1B[27;5;127~"), {kCtrlBackspace}},
      {"xterm modifyOtherKeys Ctrl+Backspace as ^H", at0("\x1B[27;5;8~"), {kCtrlBackspace}},
      {"xterm modifyOtherKeys Alt+s", at0("\x1B[27;3;115~"), {kAltS}},
  });
}

TEST(KeyDecoder, TypedCharactersBecomeCodePage437) {
  // Typed UTF-8 becomes the code page 437 byte for the letter, and a letter with no byte of its
  // own takes a near one, so ã comes back as 0x84. Characters with no byte, the glyph shown at a
  // control position, stray continuation bytes and a half character left at expiry all give
  // nothing.
  run({
      {"ç", at0("\xC3\xA7"), {0x87}},
      {"á é í ó ú", at0("\xC3\xA1\xC3\xA9\xC3\xAD\xC3\xB3\xC3\xBA"), {0xA0, 0x82, 0xA1, 0xA2, 0xA3}},
      {"ã is written ä", at0("\xC3\xA3"), {0x84}},
      {"õ is written ö", at0("\xC3\xB5"), {0x94}},
      {"Ç", at0("\xC3\x87"), {0x80}},
      {"ê ô â", at0("\xC3\xAA\xC3\xB4\xC3\xA2"), {0x88, 0x93, 0x83}},
      {"euro sign has no byte",
       at0("a\xE2\x82\xAC"
           "b"),
       {'a', 'b'}},
      {"control glyph ☺ is not Home", at0("\xE2\x98\xBA"), {}},
      {"box drawing ─", at0("\xE2\x94\x80"), {0xC4}},
      {"emoji dropped",
       at0("\xF0\x9F\x98\x80"
           "x"),
       {'x'}},
      {"character split across reads", {{0, "\xC3"}, {5, "\xA7"}}, {0x87}},
      {"half a character, then ASCII",
       at0("\xC3"
           "a"),
       {'a'}},
      {"stray continuation bytes", at0("\xA7\xA7z"), {'z'}},
      {"half a character timed out", at0("\xE2\x94"), {}},
  });
}

TEST(KeyDecoder, GarbageNeverBecomesText) {
  // Unknown sequences, reports and replies are dropped whole. A new ESC or a control byte ends the
  // pending sequence and is decoded itself, so ESC [ 1 followed by CR still gives Enter.
  run({
      {"unknown CSI",
       at0("\x1B[99;99y"
           "a"),
       {'a'}},
      {"mouse report",
       at0("\x1B[<0;10;5M"
           "a"),
       {'a'}},
      {"focus in/out", at0("\x1B[I\x1B[O"), {}},
      {"device reply", at0("\x1B[?1;2c"), {}},
      {"bracketed paste markers", at0("\x1B[200~x\x1B[201~"), {'x'}},
      {"overlong sequence", at0("\x1B[" + std::string(40, '1') + "~z"), {'z'}},
      {"sequence cut by a new ESC", at0("\x1B[1;\x1B[B"), {kDown}},
      {"sequence cut by a control byte", at0("\x1B[1\r"), {kEnter}},
  });
}

TEST(KeyDecoder, DeadlineFollowsThePendingSequence) {
  KeyDecoder d;
  // -1 means nothing is pending. An ESC fed at 100 sets the deadline to 250, the default 150 ms
  // later, and expire at 249 still keeps it waiting.
  EXPECT_EQ(d.deadline(), -1);
  d.feed(0x1B, 100);
  EXPECT_EQ(d.deadline(), 250);
  d.expire(249);
  EXPECT_FALSE(d.ready());
  d.expire(250);
  ASSERT_TRUE(d.ready());
  EXPECT_EQ(d.next(), kEsc);
  EXPECT_EQ(d.deadline(), -1);
  // next on an empty queue returns 0.
  EXPECT_EQ(d.next(), 0);
  // Past the ESC, the rest of a sequence is waited for longer.
  d.feed(0x1B, 1000);
  d.feed('[', 1100);
  // The 2100 lies 1000 ms past the '[' fed at 1100, compared with 150 ms for the lone ESC.
  EXPECT_EQ(d.deadline(), 2100);
}

// One key's bytes one at a time, as a slow or remote link delivers them: the
// second byte first_gap_ms after the first, each later one gap_ms after the
// one before.
std::vector<Chunk> spaced(const std::string& bytes, int first_gap_ms, int gap_ms) {
  // For example, spaced("\x1B[15~", 100, 900) stamps the five bytes at 0, 100, 1000, 1900 and
  // 2800.
  std::vector<Chunk> chunks;
  int64_t at = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) at += i == 1 ? first_gap_ms : gap_ms;
    chunks.push_back({at, bytes.substr(i, 1)});
  }
  return chunks;
}

TEST(KeyDecoder, KeysWhoseBytesArriveApart) {
  // The 150 ms wait covers only the byte after ESC; later bytes may trail by 900 ms. At 160 ms the
  // ESC times out and the rest comes through as typed text. A 1100 ms break drops the bytes fed
  // before it and keeps those after.
  struct SlowCase {
    const char* name;
    std::vector<Chunk> input;
    int escape_ms;  // 0: the default
    std::vector<int> keys;
  } cases[] = {
      {"F5, bytes 100 ms apart", spaced("\x1B[15~", 100, 100), 0, {kF5}},
      {"F5, bytes 140 ms apart", spaced("\x1B[15~", 140, 140), 0, {kF5}},
      {"F5, the rest 900 ms apart", spaced("\x1B[15~", 100, 900), 0, {kF5}},
      {"F1 in SS3 form, 140 ms apart", spaced("\x1BOP", 140, 140), 0, {kF1}},
      {"Up, 140 ms apart", spaced("\x1B[A", 140, 140), 0, {kUp}},
      {"Alt+S, 140 ms apart", spaced("\x1Bs", 140, 140), 0, {kAltS}},
      {"a character's bytes 900 ms apart", spaced("\xC3\xA7", 900, 900), 0, {0x87}},
      // Beyond the waits: the Esc key, and what follows typed on its own.
      {"Esc, then 160 ms to the next byte", spaced("\x1B[15~", 160, 100), 0, {kEsc, '[', '1', '5', '~'}},
      {"a sequence broken off for 1100 ms", {{0, "\x1B[1"}, {1100, "5~"}}, 0, {'5', '~'}},
      // ESCDELAY for a slower link: the lone Esc waits longer, and so does
      // the rest when it is set above the sequence wait.
      {"F5 250 ms apart, Esc waits 300 ms", spaced("\x1B[15~", 250, 250), 300, {kF5}},
      {"F5 250 ms apart, Esc waits 200 ms", spaced("\x1B[15~", 250, 250), 200, {kEsc, '[', '1', '5', '~'}},
      {"F5 1500 ms apart, Esc waits 2000 ms", spaced("\x1B[15~", 1500, 1500), 2000, {kF5}},
  };
  for (const auto& c : cases) {
    KeyDecoderOptions options;
    // An escape_ms of 0 keeps the 150 ms default. With 300, bytes 250 ms apart still make F5; with
    // 200 they do not, and the ESC stands alone.
    if (c.escape_ms > 0) options.escape_timeout_ms = c.escape_ms;
    EXPECT_EQ(codes(decode(c.input, options)), codes(c.keys)) << c.name << ": " << printable(c.input);
  }
}

TEST(KeyDecoder, TimeOutIsConfigurable) {
  KeyDecoderOptions options;
  options.escape_timeout_ms = 200;
  KeyDecoder d(options);
  // 'c' arrives 150 ms after ESC, inside the 200 ms wait, so Alt+C is ready at once without any
  // expire.
  d.feed(0x1B, 0);
  d.feed('c', 150);
  ASSERT_TRUE(d.ready());
  EXPECT_EQ(d.next(), kAltC);
}

TEST(KeyDecoder, ClearForgetsKeysAndHalfSequences) {
  KeyDecoder d;
  d.feed('a', 0);
  d.feed(0x1B, 0);
  d.feed('[', 0);
  // Without clear, the 'A' fed next would complete ESC [ A as Up. After clear, both the pending
  // ESC [ and the queued 'a' are gone.
  d.clear();
  EXPECT_FALSE(d.ready());
  EXPECT_EQ(d.deadline(), -1);
  d.feed('A', 1);
  EXPECT_EQ(d.next(), 'A');
}
