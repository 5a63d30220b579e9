/*
 * Checks and builds the DBF header bytes laid out in dbf_layout.h. parse_dbf_header reads the
 * version, count and lengths, collects field descriptors up to the terminator, then calls
 * layout_fields to recompute offsets and the record length and compares them, and the count,
 * against the file size. Any mismatch returns a reason string and leaves *out untouched; an empty
 * string means success. encode_dbf_header builds a new table's header, whose date and count bytes
 * come from encode_dbf_update.
 */
#include "runtime/table/dbf_layout.h"

#include <cstring>

namespace rt::db {

std::string dbf_version_refusal(uint8_t version) {
  if (version == kDbfVersion || version == kDbfVersionMemo) return "";
  static const char kHex[] = "0123456789ABCDEF";
  return std::string("table format not supported (version byte 0x") + kHex[version >> 4] + kHex[version & 0xF] + ")";
}

uint32_t dbf_announced_header_length(const uint8_t* data, size_t n) {
  if (n < kDbfHeaderSize) return 0;
  return get_u16(data + 8);
}

static bool known_type(char t) { return t == 'C' || t == 'N' || t == 'D' || t == 'L' || t == 'M' || t == 'F'; }

std::string layout_fields(std::vector<DbfField>* fields, uint32_t* record_len) {
  if (fields->empty()) return "no fields";
  // Starts at 1 because record byte 0 is the deletion flag: fields of widths 10 and 5 get offsets
  // 1 and 11 and a record length of 16.
  uint64_t offset = 1;
  for (auto& f : *fields) {
    if (f.len == 0) return "field " + f.name + " has no width";
    if (!known_type(f.type)) return "field " + f.name + " has an unknown type";
    f.offset = static_cast<uint32_t>(offset);
    offset += f.len;
  }
  // The sum is kept in 64 bits and then checked, because the record length must fit the header's
  // two-byte field.
  if (offset > 65535) return "records too long";
  *record_len = static_cast<uint32_t>(offset);
  return "";
}

std::string parse_dbf_header(const uint8_t* data, size_t n, uint64_t file_size, DbfHeader* out) {
  if (n < kDbfHeaderSize || file_size < kDbfHeaderSize) return "file too short for a table header";
  DbfHeader h;
  h.version = data[0];
  if (std::string why = dbf_version_refusal(h.version); !why.empty()) return why;
  h.count = get_u32(data + 4);
  h.header_len = get_u16(data + 8);
  h.record_len = get_u16(data + 10);
  // At least the 32-byte header, one 32-byte descriptor and the terminator: 65 bytes.
  if (h.header_len < kDbfHeaderSize + kDbfDescriptorSize + 1) return "header length too small";
  if (h.header_len > n || h.header_len > file_size) return "header beyond the end of the file";

  size_t pos = kDbfHeaderSize;
  bool terminated = false;
  while (pos < h.header_len) {
    if (data[pos] == kDbfTerminator) {
      terminated = true;
      break;
    }
    // A descriptor cut short by the header length ends the loop with no terminator seen, so the
    // header is refused below.
    if (pos + kDbfDescriptorSize > h.header_len) break;
    const uint8_t* d = data + pos;
    DbfField f;
    for (int i = 0; i < 11 && d[i] != 0; ++i) {
      char c = static_cast<char>(d[i]);
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      f.name.push_back(c);
    }
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    f.type = static_cast<char>(d[11]);
    if (f.type >= 'a' && f.type <= 'z') f.type = static_cast<char>(f.type - 'a' + 'A');
    f.len = d[16];
    f.dec = d[17];
    // Character widths take byte 17 as a high byte: length byte 4 with byte 17 set to 1 gives a
    // width of 260.
    if (f.type == 'C') {
      f.len += f.dec * 256u;
      f.dec = 0;
    }
    h.fields.push_back(std::move(f));
    pos += kDbfDescriptorSize;
  }
  if (!terminated) return "field descriptors without terminator";
  size_t minimum = pos + 1;
  // Bytes past the terminator are allowed only up to kDbfHeaderSlack; a longer header is refused.
  if (h.header_len > minimum + kDbfHeaderSlack) return "header length disagrees with the fields";
  uint32_t record_len = 0;
  std::string why = layout_fields(&h.fields, &record_len);
  if (!why.empty()) return why;
  if (record_len != h.record_len) return "record length disagrees with the fields";
  // Computed in 64 bits so that a large count times the record length cannot wrap around and pass
  // the check.
  uint64_t needed = static_cast<uint64_t>(h.header_len) + static_cast<uint64_t>(h.count) * h.record_len;
  if (needed > file_size) return "record count beyond the end of the file";
  h.raw.assign(reinterpret_cast<const char*>(data), h.header_len);
  *out = std::move(h);
  return "";
}

void encode_dbf_update(uint8_t out[7], int year, int month, int day, uint32_t count) {
  int y = year - 1900;
  if (y < 0) y = 0;
  // Years after 2155 keep only y mod 100: 2200 gives 300, stored as 0.
  if (y > 255) y %= 100;
  out[0] = static_cast<uint8_t>(y);
  out[1] = static_cast<uint8_t>(month);
  out[2] = static_cast<uint8_t>(day);
  put_u32(out + 3, count);
}

std::string encode_dbf_header(const std::vector<DbfField>& fields, int year, int month, int day, uint8_t code_page) {
  // 32 bytes per field plus the header and terminator: two fields give 97.
  size_t header_len = kDbfHeaderSize + kDbfDescriptorSize * fields.size() + 1;
  std::string raw(header_len, '\0');
  auto* p = reinterpret_cast<uint8_t*>(raw.data());
  uint32_t record_len = 1;
  for (const auto& f : fields) record_len += f.len;
  p[0] = kDbfVersion;
  encode_dbf_update(p + 1, year, month, day, 0);
  put_u16(p + 8, static_cast<uint16_t>(header_len));
  put_u16(p + 10, static_cast<uint16_t>(record_len));
  p[kDbfCodePageOffset] = code_page;
  uint8_t* d = p + kDbfHeaderSize;
  for (const auto& f : fields) {
    // Longer names are cut to 10 bytes; the rest of the name area stays zero from the zero-filled
    // string, which gives the NUL padding.
    std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), kDbfMaxNameLength));
    d[11] = static_cast<uint8_t>(f.type);
    if (f.type == 'C') {
      d[16] = static_cast<uint8_t>(f.len & 0xFF);
      d[17] = static_cast<uint8_t>(f.len >> 8);
    } else {
      d[16] = static_cast<uint8_t>(f.len);
      d[17] = static_cast<uint8_t>(f.dec);
    }
    d += kDbfDescriptorSize;
  }
  *d = kDbfTerminator;
  return raw;
}

}  // namespace rt::db
