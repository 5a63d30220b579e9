/*
 * Turns a key expression's text into byte ranges of the record plus a key kind, and builds or
 * checks keys straight from raw record bytes. A KeyExpr is only usable after compile has answered
 * "" for it. Text and date keys are the fields' bytes copied in order; a numeric key goes through
 * the field codec from the parsed value.
 */
#include "runtime/table/key_expr.h"

#include <cstring>

#include "runtime/table/field_codec.h"
#include "runtime/table/ntx_layout.h"

namespace rt::db {
namespace {

// Strips blanks and tabs at both ends and uppercases only ASCII letters; after the first "->" only
// the rest is kept, trimmed again, so " t->qty " gives "QTY".
std::string upper_trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  std::string out(s.substr(a, b - a));
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // "ALIAS->FIELD" names the field of the table the index belongs to.
  if (auto arrow = out.find("->"); arrow != std::string::npos) out = upper_trim(out.substr(arrow + 2));
  return out;
}

}  // namespace

// Builds into a local k, so *out is written only when the answer is ""; a failing text leaves *out
// as it was.
std::string KeyExpr::compile(std::string_view text, const std::vector<DbfField>& fields, KeyExpr* out) {
  KeyExpr k;
  k.text_ = std::string(text);
  std::vector<const DbfField*> used;
  size_t start = 0;
  for (;;) {
    size_t plus = text.find('+', start);
    std::string name =
        upper_trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    // An empty term, such as in "A++B" or a trailing "+", is rejected here.
    if (name.empty()) return "empty term in key expression";
    const DbfField* field = nullptr;
    for (const auto& f : fields)
      if (f.name == name) {
        field = &f;
        break;
      }
    if (!field) return "key expression names no field of the table: " + name;
    used.push_back(field);
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  if (used.size() == 1) {
    const DbfField& f = *used[0];
    switch (f.type) {
      case 'N':
      case 'F':
        k.kind_ = Kind::Number;
        k.dec_ = f.dec;
        break;
      case 'D': k.kind_ = Kind::Date; break;
      case 'C':
      case 'L': k.kind_ = Kind::Text; break;
      default: return "field type cannot be a key";
    }
  } else {
    // Joined keys are plain byte concatenation, so only character fields may take part.
    for (const auto* f : used)
      if (f->type != 'C') return "only character fields can be joined with +";
  }
  for (const auto* f : used) {
    k.parts_.push_back({f->offset, f->len});
    k.size_ += f->len;
  }
  // The key size is the sum of the field lengths, e.g. 10 + 8 = 18.
  if (k.size_ == 0 || k.size_ > kNtxMaxKeySize) return "key longer than an index key can be";
  *out = std::move(k);
  return "";
}

void KeyExpr::eval(const uint8_t* record, uint8_t* out) const {
  if (kind_ == Kind::Number) {
    // A numeric key has exactly one part, as compile allows no joined numbers.
    const Part& p = parts_[0];
    codec::numeric_key(codec::parse_number(record + p.offset, p.len), p.len, dec_, out);
    return;
  }
  for (const auto& p : parts_) {
    std::memcpy(out, record + p.offset, p.len);
    out += p.len;
  }
}

std::string KeyExpr::eval(const uint8_t* record) const {
  std::string out(size_, ' ');
  eval(record, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

bool KeyExpr::number_matches(const uint8_t* record, const uint8_t* key) const {
  // compile keeps size_ within kNtxMaxKeySize, so this buffer is always large enough.
  uint8_t own[kNtxMaxKeySize];
  eval(record, own);
  return same_bytes(own, key, size_);
}

bool KeyExpr::same_as(const KeyExpr& other) const {
  // Compares kind, decimals and field ranges only, never text_.
  if (kind_ != other.kind_ || dec_ != other.dec_ || parts_.size() != other.parts_.size()) return false;
  for (size_t i = 0; i < parts_.size(); ++i)
    if (parts_[i].offset != other.parts_[i].offset || parts_[i].len != other.parts_[i].len) return false;
  return true;
}

std::string KeyExpr::number_key(double v) const {
  std::string out(size_, '0');
  codec::numeric_key(v, size_, dec_, reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

}  // namespace rt::db
