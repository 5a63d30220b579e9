/*
 * Creates table files and fills tables: it checks a field layout, writes an empty table of it,
 * reads a layout from a structure table, copies an open table's visible records to a new file, and
 * appends records from another table or from a text file. A new file is made by new_table_file,
 * which opens, locks and empties it, and TableWriter, which buffers records. TableWriter writes
 * the header's record count and date only in finish, so finish must follow the last add. Appends
 * go one record at a time through Table::append_record.
 */
#include "runtime/table/table_copy.h"

#include <cerrno>
#include <cstring>

#include "runtime/table/field_codec.h"
#include "runtime/table/locks.h"
#include "runtime/table/table_error.h"

namespace rt::db {
namespace {

// Accepts only uppercase letters, digits and underscore; check_fields uppercases names first, so
// lowercase input still passes.
bool name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// A new table file, open for writing, with nobody else on it.
std::unique_ptr<io::File> new_table_file(const std::string& display, const std::string& path) {
  int err = 0;
  auto file = io::open_file(path, true, false, &err);
  if (!file)
    fail_create(display, err,
                refused_for_permission(err) ? "table file cannot be created: read-only (somente leitura)"
                                            : "table file cannot be created");
  if (!file->writable()) fail_create(display, file->write_refusal(), "table file is read-only (somente leitura)");
  // EAGAIN means another open holds the file; it is reported as EACCES, as a table in use.
  int rc = locks::hold_open(*file, true);
  if (rc == EAGAIN) fail_create(display, EACCES, "table in use by another station");
  if (rc != 0) fail_create(display, rc, "table file cannot be locked");
  // Emptied only after the lock is held, so an existing file is not cut while someone else has it.
  rc = file->truncate(0);
  if (rc != 0) fail_create(display, rc, "table file cannot be written");
  return file;
}

// Streams records into a new table file and sets its count at the end.
class TableWriter {
 public:
  // The header bytes start the buffer, so the first drain writes them at offset 0.
  TableWriter(std::unique_ptr<io::File> file, const std::string& display, std::string header)
      : file_(std::move(file)), display_(display), buf_(header.begin(), header.end()) {}

  void add(const uint8_t* rec, size_t len) {
    buf_.insert(buf_.end(), rec, rec + len);
    // Overwrites the copied flag byte, so a deleted source record comes out live.
    buf_[buf_.size() - len] = kDbfLive;
    ++count_;
    // Drains once the buffer reaches 1 MiB (1,048,576 bytes), so memory stays bounded on large
    // copies.
    if (buf_.size() >= (1u << 20)) drain();
  }

  void finish() {
    buf_.push_back(kDbfEndOfFile);
    drain();
    // The count is known only now, so the 7 bytes at offset 1 (update date and count) are
    // rewritten after all records are on disk.
    uint8_t upd[7];
    Date d = today();
    encode_dbf_update(upd, d.year(), d.month(), d.day(), count_);
    if (int rc = file_->write_at(upd, sizeof upd, 1); rc != 0) fail_write(display_, rc, "table cannot be written");
  }

 private:
  void drain() {
    if (int rc = file_->write_at(buf_.data(), buf_.size(), at_); rc != 0)
      fail_write(display_, rc, "table cannot be written");
    at_ += buf_.size();
    buf_.clear();
  }

  std::unique_ptr<io::File> file_;
  std::string display_;
  std::vector<uint8_t> buf_;
  // File offset where the next drained byte goes.
  uint64_t at_ = 0;
  uint32_t count_ = 0;
};

std::string header_for(const std::vector<DbfField>& fields, uint8_t code_page) {
  Date d = today();
  return encode_dbf_header(fields, d.year(), d.month(), d.day(), code_page);
}

// Copies one field's value between tables of possibly different widths:
// false, with nothing copied, for a number the target field cannot hold.
// A source number that is none is the source's error (asterisks, damage).
bool convert_field(DbfFile& from, uint32_t recno, const DbfField& sf, const uint8_t* src, const DbfField& tf,
                   uint8_t* dst) {
  // The caller fills the target with spaces first, so a field of another type stays blank.
  if (sf.type != tf.type) return true;  // left blank: no sensible meaning across types
  if (tf.type == 'N' || tf.type == 'F') {
    double v;
    // A source number that cannot be read raises the source table's error; it never returns here.
    if (!codec::read_number(src, sf.len, &v)) from.not_a_number(sf, src, recno);
    // Same width and decimals: the bytes are copied as they are, with no reformatting.
    if (sf.len == tf.len && sf.dec == tf.dec) {
      std::memcpy(dst, src, tf.len);
      return true;
    }
    // The record is not appended when it fails.
    return codec::format_number(v, tf.len, tf.dec, dst);
  }
  // Character, date and logical bytes are cut or padded with spaces: C 10 into C 4 keeps 4 bytes;
  // C 4 into C 10 adds 6 spaces.
  size_t n = std::min(sf.len, tf.len);
  std::memcpy(dst, src, n);
  std::memset(dst + n, ' ', tf.len - n);
  return true;
}

}  // namespace

// Returns the reason as text, or empty when the layout is accepted; *out is set only on success.
// Trailing spaces are trimmed from names, but leading spaces are not.
std::string check_fields(const std::vector<FieldLayout>& layouts, std::vector<DbfField>* out) {
  std::vector<DbfField> fields;
  for (const auto& s : layouts) {
    DbfField f;
    for (char c : s.name) f.name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    while (!f.name.empty() && f.name.back() == ' ') f.name.pop_back();
    if (f.name.empty() || f.name.size() > kDbfMaxNameLength) return "field name empty or too long: " + s.name;
    for (char c : f.name)
      if (!name_char(c)) return "field name with a character a table cannot hold: " + s.name;
    for (const auto& other : fields)
      if (other.name == f.name) return "field named twice: " + f.name;
    f.type = s.type >= 'a' && s.type <= 'z' ? static_cast<char>(s.type - 'a' + 'A') : s.type;
    switch (f.type) {
      case 'C':
        if (s.len < 1 || s.len > 65000) return "character field width out of range: " + f.name;
        f.len = static_cast<uint32_t>(s.len);
        break;
      case 'N':
        if (s.len < 1 || s.len > 20) return "numeric field width out of range: " + f.name;
        // Decimals must leave room for a point and one digit: width 5 allows up to 3 decimals, and
        // 0 decimals is always allowed.
        if (s.dec < 0 || (s.dec > 0 && s.dec > s.len - 2)) return "numeric field decimals out of range: " + f.name;
        f.len = static_cast<uint32_t>(s.len);
        f.dec = static_cast<uint32_t>(s.dec);
        break;
      // Dates and logicals take fixed widths; the given width is ignored.
      case 'D': f.len = 8; break;
      case 'L': f.len = 1; break;
      default: return "field type a table of this system cannot hold: " + f.name;
    }
    fields.push_back(std::move(f));
  }
  uint32_t record_len = 0;
  // A non-empty answer is a reason and is returned as it is.
  std::string why = layout_fields(&fields, &record_len);
  if (!why.empty()) return why;
  // The header holds the fixed part, one descriptor per field and a terminator byte, all within
  // 65535 bytes.
  if (fields.size() * kDbfDescriptorSize + kDbfHeaderSize + 1 > 65535) return "too many fields";
  *out = std::move(fields);
  return "";
}

void create_table_file(const std::string& display, const std::string& path, const std::vector<DbfField>& fields,
                       uint8_t code_page) {
  // finish right away writes the header, the end-of-file mark and a count of zero.
  TableWriter w(new_table_file(display, path), display, header_for(fields, code_page));
  w.finish();
}

std::vector<FieldLayout> read_structure(const std::string& display, const std::string& path) {
  auto src = DbfFile::open(display, path, false);
  auto pos = [&](const char* name) {
    for (size_t i = 0; i < src->fields().size(); ++i)
      if (src->fields()[i].name == name) return static_cast<int>(i);
    return -1;
  };
  int fn = pos("FIELD_NAME"), ft = pos("FIELD_TYPE"), fl = pos("FIELD_LEN"), fd = pos("FIELD_DEC");
  // FIELD_DEC is optional, and decimals are 0 without it; the other three fields are required.
  if (fn < 0 || ft < 0 || fl < 0) {
    // A table of another layout, not a damaged one.
    auto e = make_error(kErrRead, kSubRead, "not a structure table", display);
    e.can_default = true;
    fail(std::move(e));
  }
  std::vector<FieldLayout> layouts;
  const auto& fields = src->fields();
  if (src->count() > 0) {
    src->scan(1, src->count(), [&](uint32_t, const uint8_t* rec) {
      // Deleted rows describe no field.
      if (rec[0] == kDbfDeleted) return;
      FieldLayout s;
      const DbfField& n = fields[fn];
      s.name.assign(reinterpret_cast<const char*>(rec + n.offset), n.len);
      while (!s.name.empty() && s.name.back() == ' ') s.name.pop_back();
      while (!s.name.empty() && s.name.front() == ' ') s.name.erase(s.name.begin());
      s.type = static_cast<char>(rec[fields[ft].offset]);
      s.len = static_cast<int>(codec::parse_number(rec + fields[fl].offset, fields[fl].len));
      s.dec = fd >= 0 ? static_cast<int>(codec::parse_number(rec + fields[fd].offset, fields[fd].len)) : 0;
      // Character fields wider than 255 keep the high byte of the width in
      // the decimals, as in the table header itself.
      if (s.type == 'C' || s.type == 'c') {
        // Example: FIELD_LEN 44 with FIELD_DEC 1 gives 44 + 256 = 300.
        s.len += s.dec * 256;
        s.dec = 0;
      }
      layouts.push_back(std::move(s));
    });
  }
  return layouts;
}

void copy_visible(Table& from, const std::string& display, const std::string& path) {
  // Held-back changes are written first, so the records read include them.
  from.flush_all();
  const DbfHeader& h = from.dbf().header();
  // A header too short to carry a code page byte gets code page 437.
  uint8_t code_page =
      h.raw.size() > kDbfCodePageOffset ? static_cast<uint8_t>(h.raw[kDbfCodePageOffset]) : kDbfCodePage437;
  TableWriter w(new_table_file(display, path), display, header_for(h.fields, code_page));
  const size_t len = from.dbf().record_len();
  // With no controlling index, records are read in runs in record order. Otherwise go_top and skip
  // keep index order. Either way the table ends at end of file.
  if (from.order() == 0) {
    from.each_visible([&] { w.add(from.record().data(), len); });
  } else {
    for (from.go_top(); !from.eof(); from.skip(1)) w.add(from.record().data(), len);
  }
  w.finish();
}

void append_from_table(Table& to, const std::string& display, const std::string& path) {
  auto src = DbfFile::open(display, path, false);
  const auto& sfields = src->fields();
  const auto& tfields = to.dbf().fields();
  // Each target field takes the first source field of exactly the same name; -1 leaves it blank.
  std::vector<int> map(tfields.size(), -1);
  for (size_t j = 0; j < tfields.size(); ++j)
    for (size_t i = 0; i < sfields.size(); ++i)
      if (sfields[i].name == tfields[j].name) {
        map[j] = static_cast<int>(i);
        break;
      }
  std::vector<uint8_t> rec(to.dbf().record_len(), ' ');
  // An empty source appends nothing.
  if (src->count() == 0) return;
  src->scan(1, src->count(), [&](uint32_t recno, const uint8_t* srec) {
    if (srec[0] == kDbfDeleted) return;
    std::memset(rec.data(), ' ', rec.size());
    for (size_t j = 0; j < tfields.size(); ++j) {
      if (map[j] < 0) continue;
      const DbfField& sf = sfields[map[j]];
      const DbfField& tf = tfields[j];
      // The records appended before the failing one stay in the table.
      if (!convert_field(*src, recno, sf, srec + sf.offset, tf, rec.data() + tf.offset))
        fail_too_wide(to.display(), tf.name, tf.type, tf.len, tf.dec, codec::parse_number(srec + sf.offset, sf.len));
    }
    to.append_record(rec.data());
  });
}

// Each line fills the fields in order, each taking the next f.len characters. With widths 3 and 2,
// "abcde" gives "abc" and "de", while "ab" gives "ab " and a blank second field. Extra characters
// are dropped. Only CR LF ends a line; a lone CR or LF stays in it, and an empty line appends a
// blank record.
void append_from_text_file(Table& to, const std::string& display, const std::string& path) {
  int err = 0;
  auto file = io::open_file(path, false, false, &err);
  if (!file) fail_open(display, err, err == ENOENT ? "text file not found" : "text file cannot be opened");
  uint64_t size = 0;
  if (int rc = file->size(&size); rc != 0) fail_read(display, rc, "text file cannot be read");
  const auto& fields = to.dbf().fields();
  std::vector<uint8_t> rec(to.dbf().record_len(), ' ');
  std::string line;
  auto emit = [&] {
    std::memset(rec.data(), ' ', rec.size());
    size_t pos = 0;
    for (const auto& f : fields) {
      if (pos >= line.size()) break;
      size_t n = std::min<size_t>(f.len, line.size() - pos);
      std::memcpy(rec.data() + f.offset, line.data() + pos, n);
      pos += f.len;
    }
    to.append_record(rec.data());
    line.clear();
  };
  std::vector<char> chunk(1 << 16);
  uint64_t at = 0;
  // The CR is held back because its LF may be the first byte of the next chunk.
  bool cr = false;  // the last byte seen was a carriage return, not yet placed
  while (at < size) {
    size_t got = 0;
    if (int rc = file->read_at(chunk.data(), chunk.size(), at, &got); rc != 0)
      fail_read(display, rc, "text file cannot be read");
    // A read of nothing ends the loop, even short of the size.
    if (got == 0) break;
    for (size_t i = 0; i < got; ++i) {
      char c = chunk[i];
      if (cr) {
        cr = false;
        if (c == '\n') {
          emit();
          continue;
        }
        line.push_back('\r');
      }
      if (c == '\r') {
        cr = true;
        continue;
      }
      line.push_back(c);
    }
    at += got;
  }
  // A CR as the very last byte has no LF after it, so it belongs to the line.
  if (cr) line.push_back('\r');
  // The end-of-file mark of DOS text files is not a line.
  if (!line.empty() && line.back() == '\x1A') line.pop_back();
  // A last line without CR LF is still appended; a file ending in CR LF adds no extra record.
  if (!line.empty()) emit();
}

}  // namespace rt::db
