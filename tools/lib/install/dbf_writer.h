// A streaming writer of dBASE III tables, for building installations.
//
// The builder writes whole tables in one pass (a million programme rows in
// well under a second), with a header date it chooses, so that one seed gives
// the same bytes on every run. Files follow the table engine's format: a
// 32-byte header with code page byte 0x01 (code page 437), 32-byte field
// descriptors, 0x0D, the records, one 0x1A.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "schema.h"

namespace install {

struct Ymd {
  int year = 2023, month = 4, day = 28;
  std::string text() const;  // "YYYYMMDD"
};

class DbfWriter {
 public:
  // Creates (replaces) the file; throws std::runtime_error when it cannot.
  DbfWriter(const std::string& path, const Layout& layout, Ymd header_date);
  ~DbfWriter();
  DbfWriter(const DbfWriter&) = delete;
  DbfWriter& operator=(const DbfWriter&) = delete;

  // Position of a field in the layout, -1 when the layout lacks it (the
  // setters then do nothing: a variant layout may leave fields out).
  int slot(std::string_view field) const { return layout_.find(field); }

  // A record is begun blank (C blanks, N blanks, D blanks), filled, ended.
  void begin();
  void text(int slot, std::string_view value);  // cut or blank-padded to the width
  void number(int slot, double value);          // rounded halves away from zero; '*' when too wide
  void date(int slot, const Ymd& value);
  void date_text(int slot, std::string_view yyyymmdd);  // "" leaves it blank
  void end();
  // By name, for small tables.
  void text(std::string_view field, std::string_view v) { text(slot(field), v); }
  void number(std::string_view field, double v) { number(slot(field), v); }

  // Writes the record count and closes the file; throws on a write error.
  void finish();
  long count() const { return count_; }

 private:
  void flush();
  void write_header();

  std::string path_;
  Layout layout_;
  Ymd date_;
  std::FILE* file_ = nullptr;
  std::vector<int> offset_;  // of each field in the record (flag byte at 0)
  std::string record_;
  std::string buffer_;
  long count_ = 0;
  bool failed_ = false;
};

// The text of a number in an N field of this width and decimals, as the
// table engine writes it.
std::string format_number(double value, int width, int decimals);

}  // namespace install
