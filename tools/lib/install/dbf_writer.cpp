/*
 * Writes a dBASE table in one pass. The constructor works out each field's offset in a fixed-width
 * record, opens the file and writes a header whose record count is still zero. Each record is
 * blanked by begin(), filled by the setters at those offsets, and appended by end() to a memory
 * buffer that goes to disk every 4 MiB. finish() adds the end byte, flushes, rewrites the header
 * with the final count and closes the file, throwing if any write failed along the way.
 */
#include "dbf_writer.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "runtime/text/strings.h"

namespace install {
namespace {

constexpr size_t kFlushAt = 1 << 22;

void put_u16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put_u32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

std::string Ymd::text() const { return rt::zero_pad(year, 4) + rt::zero_pad(month, 2) + rt::zero_pad(day, 2); }

std::string format_number(double value, int width, int decimals) {
  double scale = std::pow(10.0, decimals);
  // llround sends halves away from zero, so 1.5 with no decimals becomes 2 and -1.5 becomes -2.
  long long scaled = std::llround(value * scale);  // halves away from zero
  bool negative = scaled < 0;
  unsigned long long mag =
      negative ? static_cast<unsigned long long>(-scaled) : static_cast<unsigned long long>(scaled);
  std::string digits = std::to_string(mag);
  if (decimals > 0) {
    // Leading zeros keep a digit before the point: 5 cents with 2 decimals goes from "5" to "005"
    // to "0.05".
    if (digits.size() <= static_cast<size_t>(decimals))
      digits.insert(0, static_cast<size_t>(decimals) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(decimals), ".");
  }
  if (negative) digits.insert(0, "-");
  // A number too wide for its field fills it with stars: 12345.6 at width 6 with 2 decimals is
  // "12345.60", 8 characters, so the result is "******".
  if (digits.size() > static_cast<size_t>(width)) return std::string(static_cast<size_t>(width), '*');
  return std::string(static_cast<size_t>(width) - digits.size(), ' ') + digits;
}

DbfWriter::DbfWriter(const std::string& path, const Layout& layout, Ymd header_date)
    : path_(path), layout_(layout), date_(header_date) {
  // Offsets start at 1 because byte 0 of each record is the flag byte, which begin() leaves blank.
  int at = 1;
  for (const auto& f : layout_.fields) {
    offset_.push_back(at);
    at += f.len;
  }
  record_.assign(static_cast<size_t>(at), ' ');
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  write_header();
}

// Any error thrown by finish() is swallowed here, so only a direct call to finish() reports it.
DbfWriter::~DbfWriter() {
  if (file_) {
    try {
      finish();
    } catch (...) {
    }
  }
}

void DbfWriter::write_header() {
  const size_t nf = layout_.fields.size();
  std::string h(32 + 32 * nf + 1, '\0');
  h[0] = 0x03;
  // The year is kept in one byte as years since 1900, so 2023 is stored as 123.
  h[1] = static_cast<char>(date_.year - 1900);
  h[2] = static_cast<char>(date_.month);
  h[3] = static_cast<char>(date_.day);
  put_u32(h, 4, static_cast<uint32_t>(count_));
  put_u16(h, 8, static_cast<uint32_t>(h.size()));
  put_u16(h, 10, static_cast<uint32_t>(record_.size()));
  h[29] = 0x01;  // code page 437
  for (size_t i = 0; i < nf; ++i) {
    const Field& f = layout_.fields[i];
    size_t d = 32 + 32 * i;
    std::memcpy(&h[d], f.name.data(), std::min<size_t>(f.name.size(), 10));
    h[d + 11] = f.type;
    h[d + 16] = static_cast<char>(f.len & 0xFF);
    // For C fields the high byte of the width goes where the decimals would be, which lets widths
    // past 255 fit.
    h[d + 17] = static_cast<char>(f.type == 'C' ? (f.len >> 8) & 0xFF : f.dec);
  }
  h[32 + 32 * nf] = 0x0D;
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) failed_ = true;
}

void DbfWriter::begin() { std::memset(record_.data(), ' ', record_.size()); }

void DbfWriter::text(int slot, std::string_view value) {
  if (slot < 0) return;
  const Field& f = layout_.fields[static_cast<size_t>(slot)];
  char* p = record_.data() + offset_[static_cast<size_t>(slot)];
  size_t n = std::min(value.size(), static_cast<size_t>(f.len));
  std::memcpy(p, value.data(), n);
  std::memset(p + n, ' ', static_cast<size_t>(f.len) - n);
}

void DbfWriter::number(int slot, double value) {
  if (slot < 0) return;
  const Field& f = layout_.fields[static_cast<size_t>(slot)];
  // A number in a field that is not N is rounded to a whole number and written as text.
  if (f.type != 'N') {
    text(slot, format_number(value, f.len, 0));
    return;
  }
  std::string s = format_number(value, f.len, f.dec);
  std::memcpy(record_.data() + offset_[static_cast<size_t>(slot)], s.data(), s.size());
}

void DbfWriter::date(int slot, const Ymd& value) { date_text(slot, value.text()); }

void DbfWriter::date_text(int slot, std::string_view yyyymmdd) {
  if (slot < 0 || yyyymmdd.empty()) return;
  text(slot, yyyymmdd);
}

void DbfWriter::end() {
  buffer_ += record_;
  ++count_;
  if (buffer_.size() >= kFlushAt) flush();
}

void DbfWriter::flush() {
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
  buffer_.clear();
}

void DbfWriter::finish() {
  if (!file_) return;
  buffer_ += '\x1A';
  flush();
  // The count goes into the header last, as the engine does after an append.
  if (std::fseek(file_, 0, SEEK_SET) != 0) failed_ = true;
  write_header();
  // file_ is cleared before any throw, so a later finish() or the destructor does nothing more.
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  if (failed_) throw std::runtime_error("cannot write " + path_);
}

}  // namespace install
