// The DBF table file (dBASE III layout), as this engine reads and writes it.
//
// File = header, field descriptors, 0x0D, records, one 0x1A end byte.
// Integers little-endian.
//
// Header (32 bytes)
// | offset | size | contents                                                  |
// |--------|------|-----------------------------------------------------------|
// | 0      | 1    | version 0x03 (0x83: a memo file exists; read only here)   |
// | 1      | 3    | last update: year - 1900 (or year mod 100), month, day    |
// | 4      | 4    | record count                                              |
// | 8      | 2    | header length = offset of record 1                        |
// | 10     | 2    | record length, deletion flag included                     |
// | 12     | 20   | reserved; byte 29 is the code page (0x01 = 437)           |
//
// Field descriptor (32 bytes each from offset 32, until the 0x0D byte)
// | offset | size | contents                                                  |
// |--------|------|-----------------------------------------------------------|
// | 0      | 11   | name, NUL-padded; readers stop at the first NUL           |
// | 11     | 1    | type C N D L (M F read as text and number)                |
// | 12     | 4    | ignored; written as zeros                                 |
// | 16     | 1    | length                                                    |
// | 17     | 1    | decimals; for C, the high byte of the length              |
// | 18     | 14   | reserved, zeros                                           |
//
// Record r (from 1) lies at header length + (r - 1) x record length: byte 0
// is the deletion flag (0x20 live, 0x2A deleted), the fields follow packed.
// Readers find record 1 through the header length (some writers put 0x00
// after the terminator), trust the record count and tolerate a missing or
// extra end byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rt::db {

constexpr size_t kDbfHeaderSize = 32;
constexpr size_t kDbfDescriptorSize = 32;
constexpr uint8_t kDbfVersion = 0x03;
constexpr uint8_t kDbfVersionMemo = 0x83;
constexpr uint8_t kDbfTerminator = 0x0D;
constexpr uint8_t kDbfEndOfFile = 0x1A;
constexpr uint8_t kDbfLive = 0x20;
constexpr uint8_t kDbfDeleted = 0x2A;
constexpr size_t kDbfCodePageOffset = 29;
constexpr uint8_t kDbfCodePage437 = 0x01;
constexpr int kDbfMaxNameLength = 10;
// Writers that add a backlink area put up to 263 bytes after the terminator.
constexpr size_t kDbfHeaderSlack = 264;

struct DbfField {
  std::string name;     // upper case
  char type = 'C';      // C N D L (M F tolerated)
  uint32_t len = 0;     // width in bytes
  uint32_t dec = 0;     // decimals (N only)
  uint32_t offset = 0;  // of the field within the record (flag byte is 0)
};

struct DbfHeader {
  uint8_t version = kDbfVersion;
  uint32_t count = 0;
  uint32_t header_len = 0;
  uint32_t record_len = 0;
  std::vector<DbfField> fields;
  std::string raw;  // the whole header as stored, kept when a table is rewritten
};

// Little-endian integers of the file layouts (the engine runs on
// little-endian machines; the byte order is spelled out all the same).
inline uint16_t get_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// "" for the version byte of this system's tables (0x03, 0x83), else why a
// file that starts with it is refused: another family's table (0x30, 0xF5,
// ...) or no table at all, "table format not supported (version byte 0x30)".
std::string dbf_version_refusal(uint8_t version);

// Header length announced by the first 32 bytes (0 when fewer are given).
uint32_t dbf_announced_header_length(const uint8_t* data, size_t n);

// Reads a header from the file's first bytes (at least the announced header
// length). Answers "" or why the file is not a table.
std::string parse_dbf_header(const uint8_t* data, size_t n, uint64_t file_size, DbfHeader* out);

// A new table's header: version 0x03, today's date, zero records.
std::string encode_dbf_header(const std::vector<DbfField>& fields, int year, int month, int day, uint8_t code_page);

// The 7 bytes at offset 1 (date and count) that every update rewrites.
void encode_dbf_update(uint8_t out[7], int year, int month, int day, uint32_t count);

// Fields with offsets filled in; answers "" or why the list is unusable.
std::string layout_fields(std::vector<DbfField>* fields, uint32_t* record_len);

}  // namespace rt::db
