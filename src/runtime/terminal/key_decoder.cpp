#include "runtime/terminal/key_decoder.h"

#include <algorithm>

#include "runtime/keyboard/keys.h"
#include "runtime/terminal/key_sequences.h"
#include "runtime/text/cp437.h"

namespace rt::term {
namespace {

constexpr uint8_t kEscByte = 0x1B;
// No key sequence is this long; anything longer is line noise.
constexpr size_t kMaxSequence = 32;

bool is_letter(uint8_t b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderOptions options) : options_(options) {}

void KeyDecoder::feed(uint8_t byte, int64_t now_ms) {
  expire(now_ms);
  started_ms_ = now_ms;  // the time-out runs from the latest byte of a sequence
  take(byte);
}

void KeyDecoder::expire(int64_t now_ms) {
  if (state_ != State::kGround && now_ms - started_ms_ >= wait_ms()) settle_timed_out();
}

// Only a lone ESC keeps the user waiting: it may be the Esc key. A byte
// after it that goes on with a sequence says a key is on its way.
int64_t KeyDecoder::wait_ms() const {
  if (state_ == State::kEscape) return options_.escape_timeout_ms;
  return std::max(options_.escape_timeout_ms, options_.sequence_timeout_ms);
}

int KeyDecoder::next() {
  if (keys_.empty()) return 0;
  int k = keys_.front();
  keys_.pop_front();
  return k;
}

int64_t KeyDecoder::deadline() const { return state_ == State::kGround ? -1 : started_ms_ + wait_ms(); }

void KeyDecoder::clear() {
  keys_.clear();
  reset_sequence();
}

void KeyDecoder::emit(int code) {
  if (code != 0) keys_.push_back(code);
}

void KeyDecoder::reset_sequence() {
  state_ = State::kGround;
  seq_.clear();
  utf8_left_ = 0;
  utf8_value_ = 0;
}

void KeyDecoder::take(uint8_t byte) {
  switch (state_) {
    case State::kGround: ground(byte); break;
    case State::kEscape: escape(byte); break;
    case State::kCsi: csi(byte); break;
    case State::kLinuxF:
      // ESC [ [ A .. ESC [ [ E: F1-F5 on the linux console.
      reset_sequence();
      if (byte >= 'A' && byte <= 'E') {
        static const int kLinuxF[] = {kb::kF1, kb::kF2, kb::kF3, kb::kF4, kb::kF5};
        emit(kLinuxF[byte - 'A']);
      } else if (byte < 0x20 || byte >= 0x7F) {
        take(byte);
      }
      break;
    case State::kSs3: ss3(byte); break;
    case State::kUtf8: utf8(byte); break;
    case State::kDiscard: discard(byte); break;
  }
}

void KeyDecoder::ground(uint8_t byte) {
  if (byte == kEscByte) {
    state_ = State::kEscape;
    seq_.clear();
  } else if (byte < 0x20 || byte == 0x7F) {
    emit(control_key(byte, options_.backspace_byte));
  } else if (byte < 0x80) {
    emit(byte);
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state_ = State::kUtf8;
    utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
    utf8_value_ = byte & (byte >= 0xF0 ? 0x07 : byte >= 0xE0 ? 0x0F : 0x1F);
  }
  // Stray continuation bytes and invalid lead bytes are dropped.
}

void KeyDecoder::escape(uint8_t byte) {
  if (byte == '[') {
    state_ = State::kCsi;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte == kEscByte) {
    // Esc pressed twice: the first is a key, the second waits for its own
    // time-out.
    emit(kb::kEsc);
  } else if (is_letter(byte)) {
    reset_sequence();
    emit(kb::alt_code(static_cast<char>(byte)));
  } else if (byte >= 0x80) {
    reset_sequence();
    ground(byte);
  } else {
    reset_sequence();
  }
}

void KeyDecoder::csi(uint8_t byte) {
  if (seq_.empty() && byte == '[') {
    state_ = State::kLinuxF;
    return;
  }
  // rxvt ends its Shift forms with "$", an intermediate byte to the
  // standard; no key sequence uses intermediates otherwise.
  if (byte == '$' || (byte >= 0x40 && byte <= 0x7E)) {
    std::string params = seq_;
    reset_sequence();
    emit(csi_key(params, static_cast<char>(byte)));
  } else if (byte >= 0x20 && byte <= 0x3F) {
    seq_.push_back(static_cast<char>(byte));
    if (seq_.size() > kMaxSequence) state_ = State::kDiscard;
  } else {
    // A control byte or ESC inside a sequence: the sequence was cut short;
    // drop it and read the byte afresh.
    reset_sequence();
    take(byte);
  }
}

void KeyDecoder::ss3(uint8_t byte) {
  if ((byte >= '0' && byte <= '9') || byte == ';') {
    seq_.push_back(static_cast<char>(byte));
    if (seq_.size() > kMaxSequence) state_ = State::kDiscard;
  } else if (byte >= 0x40 && byte <= 0x7E) {
    std::string params = seq_;
    reset_sequence();
    emit(ss3_key(params, static_cast<char>(byte)));
  } else {
    reset_sequence();
    take(byte);
  }
}

void KeyDecoder::utf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    reset_sequence();
    take(byte);
    return;
  }
  utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
  if (--utf8_left_ > 0) return;
  char32_t ch = utf8_value_;
  reset_sequence();
  // Only letters and signs: a character the code page shows as a control
  // glyph ("☺" is byte 1, Home) must not become a key.
  if (ch >= 0x80 && ch <= 0x10FFFF) {
    uint8_t b = rt::cp437_from_unicode(ch);
    if (b >= 0x80) emit(b);
  }
}

// The rest of a sequence too long to be a key, up to its final byte.
void KeyDecoder::discard(uint8_t byte) {
  if (byte >= 0x20 && byte <= 0x3F) return;
  reset_sequence();
  if (byte < 0x20 || byte > 0x7E) take(byte);
}

void KeyDecoder::settle_timed_out() {
  State state = state_;
  bool bare = seq_.empty();
  reset_sequence();
  switch (state) {
    case State::kEscape: emit(kb::kEsc); break;
    case State::kCsi:
      if (bare) {
        emit(kb::kEsc);
        emit('[');
      }
      break;
    case State::kSs3:
      if (bare) emit(kb::kAltO);
      break;
    default: break;  // half a sequence or half a character: dropped
  }
}

}  // namespace rt::term
