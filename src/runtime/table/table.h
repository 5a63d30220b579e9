// A table open in a work area: the DBF file, its open indexes, the current
// record and the navigation over visible records.
//
// A number field whose bytes are no number is damage of the table, found
// when the field is read; a number too wide for its field is never written.
//
// The current record is held in a buffer; field changes go to the buffer
// and reach the file (and move the record's index entries) when the record
// is left, the locks are released, or the table is committed or closed.
// Operations throw TableFault; the work-area facade turns that into the
// run-time error and its retry or failure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/system/clock.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/field_codec.h"
#include "runtime/table/key_expr.h"
#include "runtime/table/ntx_file.h"
#include "runtime/table/table_error.h"

namespace rt::db {

class Table {
 public:
  static std::unique_ptr<Table> open(const std::string& display, const std::string& path, std::string alias,
                                     bool exclusive);
  ~Table();

  const std::string& alias() const { return alias_; }
  // Tells this open from every other open of the run, before or after it.
  uint64_t serial() const { return serial_; }
  const std::string& display() const { return dbf_->display(); }
  const std::string& path() const { return dbf_->path(); }
  bool exclusive() const { return exclusive_; }
  DbfFile& dbf() { return *dbf_; }

  // ---- Position -------------------------------------------------------------
  struct Snapshot {
    uint32_t recno;
    bool eof, bof, found, dirty, appended;
    std::vector<uint8_t> buf, orig;
  };
  Snapshot snapshot() const;
  void restore(const Snapshot& s);
  // The position before an operation, kept in place (no allocation), so
  // that a failed operation can leave the table as it found it.
  void checkpoint();
  void rollback();
  // After a move that could not read: at end of file, and at its beginning
  // too when the move went backwards, so that every walk ends.
  void fall_off(bool at_start);

  void go_top();
  void go_bottom();
  void go_to(long recno);
  void skip(long n);
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  bool found() const { return found_; }
  void set_found(bool f) { found_ = f; }
  long recno() const { return eof_ ? static_cast<long>(dbf_->count()) + 1 : recno_; }
  long reccount();
  long count_visible();
  // Every visible record in record order made the current one in turn,
  // the records read from the file in runs; the table stands at end of
  // file afterwards. For walks that only read.
  void each_visible(const std::function<void()>& fn);

  // ---- Fields ---------------------------------------------------------------
  int fcount() const { return static_cast<int>(dbf_->fields().size()); }
  const DbfField& field(int i) const { return dbf_->fields()[i]; }
  // Index of a field by name (any case), -1 when absent.
  int find_field(std::string_view name) const;
  // Field i's bytes in the current record.
  const uint8_t* field_bytes(int i) const { return buf_.data() + dbf_->fields()[i].offset; }
  std::string str(int i) const;
  // Field i's number into *v; false when its bytes are no number (only a
  // number field's bytes must be one). A read of every record of a walk: it
  // raises nothing, and the caller raises not_a_number(i) when false.
  bool number(int i, double* v) const {
    const DbfField& f = field(i);
    return codec::read_number(buf_.data() + f.offset, f.len, v) || (f.type != 'N' && f.type != 'F');
  }
  // The error of number field i of the current record whose bytes are no
  // number (asterisks: a value too wide; else the damaged table's); the
  // table is not written again.
  [[noreturn]] void not_a_number(int i) const;
  Date date(int i) const;
  bool logical(int i) const;
  void put_str(int i, std::string_view v);
  void put_num(int i, double v);
  void put_date(int i, Date v);
  void put_bool(int i, bool v);
  // The current record's bytes (flag byte first).
  const std::vector<uint8_t>& record() const { return buf_; }
  // What the table's file and its open indexes look like now: which files
  // they are (path and identity), their sizes and times of change, the record count and the
  // indexes' version counters, as text.
  std::string stamp();

  // ---- Records --------------------------------------------------------------
  void append_blank();
  // Appends a record with these bytes (flag byte set live) and makes it current.
  void append_record(const uint8_t* bytes);
  void delete_record();
  void recall();
  bool deleted() const { return !eof_ && buf_[0] == kDbfDeleted; }
  void pack();
  void zap();
  // The table takes the contents of another table file of the same fields,
  // closed, which then ceases to exist (display: its name in errors).
  void replace_with(const std::string& display, const std::string& path);
  // The open becomes exclusive, the whole-table lock kept meanwhile; false
  // (nothing changed) while another open holds the table or an index.
  bool make_exclusive();
  // Writes the current record's changes (moves its index entries).
  void flush_record();
  // Writes every held-back change of the table and its indexes.
  void flush_all();
  void commit();
  // End of an operation: caches back to their size.
  void trim();
  // Forgets held-back changes after a write failed.
  void discard_changes();

  // ---- Filters --------------------------------------------------------------
  void set_filter(std::function<bool()> keep) { filter_ = std::move(keep); }
  void clear_filter() { filter_ = nullptr; }

  // ---- Indexes --------------------------------------------------------------
  void index_on(std::string_view expression, const std::string& display, const std::string& path);
  struct IndexToBuild {
    std::string expression, display, path;
  };
  // Several index files over one pass of the records, their sorts and
  // writes side by side; the files come out as index_on would write them
  // one after another. The open indexes are closed first, and the files
  // built are left open in the order given, the first controlling. Answers
  // each file's failure, if it had one (the others are built all the same).
  std::vector<std::optional<TableFault>> index_files(const std::vector<IndexToBuild>& wanted);
  // Opens one more index file (the first opened controls); with an
  // expected key expression, a file over another key is a damaged index.
  void add_index(const std::string& display, const std::string& path, std::string_view expected = {});
  void close_indexes();
  void set_order(int n);
  int order() const { return order_; }
  int index_count() const { return static_cast<int>(indexes_.size()); }
  std::string index_key(int n) const;
  bool seek(std::string_view key, bool soft);
  bool seek_number(double key, bool soft);

  // ---- Locks ----------------------------------------------------------------
  bool flock();
  bool rlock();
  bool flocked() const { return flocked_; }
  void unlock();

 private:
  void rewrite(const char* what, const std::function<void()>& change);
  struct Index {
    std::unique_ptr<NtxFile> ntx;
    KeyExpr key;
  };
  Table() = default;

  // While the table is not locked, the controlling index is read under its
  // index lock and checked against the version counter first.
  class IndexReadGuard {
   public:
    explicit IndexReadGuard(Table& t);
    ~IndexReadGuard();
    IndexReadGuard(const IndexReadGuard&) = delete;
    IndexReadGuard& operator=(const IndexReadGuard&) = delete;

   private:
    NtxFile* ntx_ = nullptr;
  };

  bool trusted() const { return exclusive_ || flocked_; }
  void on_trusted();
  void load(uint32_t recno);
  void set_eof();
  bool visible();
  void require_write();
  // A table or index file open for reading only refuses every change.
  void refuse_if_read_only();
  // The table and its indexes are still the files their names lead to.
  void check_named();
  bool has_pending_changes() const;
  void refuse_if_index_damaged();
  void begin_move();
  void refresh_if_untrusted();
  // Navigation by the controlling order: true when standing on a record.
  bool order_first();
  bool order_last();
  bool order_next();
  bool order_prev();
  bool seek_key(std::string_view key, size_t len, bool soft);
  // Loads the record the index's current entry names: true when visible.
  bool load_entry(Index& ix);
  // A long walk forward in index order reads its records ahead.
  void walk_on(Index& ix, uint32_t recno);
  void walk_ends() { walk_ = ahead_ = 0; }
  void position_cursor(Index& ix);
  void update_indexes(const std::vector<uint8_t>* old_rec, const std::vector<uint8_t>& new_rec, uint32_t recno);
  void rebuild_indexes();
  // One index file to write anew: the caller holds its open byte for
  // writing.
  struct IndexBuild {
    const KeyExpr* key;
    io::File* file;
    const std::string* display;
    uint16_t version;
    std::optional<TableFault> fault;
  };
  void build_indexes(std::vector<IndexBuild>& builds);
  std::unique_ptr<io::File> open_for_build(const std::string& display, const std::string& path, uint16_t* version);

  std::string alias_;
  uint64_t serial_ = 0;
  std::unique_ptr<DbfFile> dbf_;
  std::vector<Index> indexes_;
  int order_ = 0;
  bool exclusive_ = false;
  bool flocked_ = false;
  std::set<uint32_t> rlocks_;

  uint32_t recno_ = 0;
  bool eof_ = true;
  bool bof_ = false;
  bool found_ = false;
  bool dirty_ = false;
  bool appended_ = false;  // the current record is new: not in the indexes yet
  std::vector<uint8_t> buf_;
  std::vector<uint8_t> orig_;
  std::vector<uint8_t> key_a_, key_b_;
  uint32_t walk_ = 0;   // steps forward in index order in a row
  uint32_t ahead_ = 0;  // records the last read-ahead took
  mutable std::array<int16_t, 64> name_cache_ = make_name_cache();
  static std::array<int16_t, 64> make_name_cache() {
    std::array<int16_t, 64> a;
    a.fill(-1);
    return a;
  }
  Snapshot saved_{};
  std::function<bool()> filter_;
};

}  // namespace rt::db
