// Index key expressions: the forms this system's indexes use.
//
//   "ipu_cmp + ipu_uid + ipu_pa"   character fields joined by "+" (any case,
//                                  blanks around "+"): their texts joined
//   "codipr"                       one numeric field: the numeric key text
//   "datinc"                       one date field: YYYYMMDD
//   "nmefnc"                       one character (or logical) field: its text
//
// A key is evaluated straight from the record bytes, so building an index
// over a million records costs a few copies per record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/table/dbf_layout.h"
#include "runtime/table/key_compare.h"

namespace rt::db {

class KeyExpr {
 public:
  enum class Kind { Text, Number, Date };

  // Answers "" or why the expression cannot be evaluated over these fields.
  static std::string compile(std::string_view text, const std::vector<DbfField>& fields, KeyExpr* out);

  const std::string& text() const { return text_; }
  Kind kind() const { return kind_; }
  uint32_t size() const { return size_; }
  uint32_t decimals() const { return dec_; }

  // The key of a record (record bytes with the flag byte at 0) into out[size()].
  void eval(const uint8_t* record, uint8_t* out) const;
  std::string eval(const uint8_t* record) const;

  // The key a numeric seek looks for.
  std::string number_key(double v) const;

  // Whether key[0, size()) is this record's key: an index entry checked
  // against the record it names, without making the key. Every step of a
  // walk in index order comes here: inline, the parts compared in a few
  // loads each.
  bool matches(const uint8_t* record, const uint8_t* key) const {
    if (kind_ == Kind::Number) return number_matches(record, key);
    for (const auto& p : parts_) {
      if (!same_bytes(record + p.offset, key, p.len)) return false;
      key += p.len;
    }
    return true;
  }
  // The same key of the same fields, however the two texts are written.
  bool same_as(const KeyExpr& other) const;

 private:
  bool number_matches(const uint8_t* record, const uint8_t* key) const;

  struct Part {
    uint32_t offset;
    uint32_t len;
  };
  std::string text_;
  Kind kind_ = Kind::Text;
  std::vector<Part> parts_;
  uint32_t size_ = 0;
  uint32_t dec_ = 0;
};

}  // namespace rt::db
