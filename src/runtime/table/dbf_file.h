// One open DBF table file: header, records through a bounded block cache,
// appends, the write-back order that keeps the file readable, and the
// table's locks.
//
// The cache holds runs of records and is used only while no other station
// can change them (the table locked whole or open exclusive). Otherwise
// every record is read from the file when it is visited, and written at
// once. Appended records reach the file before the header's count says
// they exist, so a failed write leaves the table as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/table/dbf_layout.h"
#include "runtime/table/file_io.h"
#include "runtime/table/page_cache.h"

namespace rt::db {

// Changes of one table held back before they are written anyway.
constexpr size_t kDbfHeldBackBytes = 2u << 20;

class DbfFile {
 public:
  // Opens a table: shared (others may open it shared too) or exclusive.
  // Throws TableFault: kErrOpen (missing, refused), kErrRead (the file
  // cannot be read), kErrDamaged (damaged; kSubFormat: another format).
  static std::unique_ptr<DbfFile> open(const std::string& display, const std::string& path, bool exclusive);
  // A table over a file already open (fuzzing; the read-only source of a copy).
  static std::unique_ptr<DbfFile> attach(std::unique_ptr<io::File> file, const std::string& display,
                                         const std::string& path);

  const std::string& display() const { return display_; }
  const std::string& path() const { return path_; }
  const DbfHeader& header() const { return header_; }
  const std::vector<DbfField>& fields() const { return header_.fields; }
  uint32_t record_len() const { return header_.record_len; }
  bool writable() const { return file_->writable(); }
  // Raises the error of a file replaced while open when the table's name
  // leads to another file now (a stat of the name).
  void check_named();
  io::File& file() { return *file_; }

  // Records in the table, appended ones not yet written included.
  uint32_t count() const { return count_; }

  // Trusted: no other station can change the file now, so records may be
  // cached and changes held back. Leaving that state writes them.
  void set_trusted(bool trusted);
  bool trusted() const { return trusted_; }
  // Re-reads the record count from the header (another station appended).
  // Only while untrusted, when no record is cached: records are cached
  // while trusted alone, and leaving that state drops them all.
  void refresh_count();

  void read(uint32_t recno, uint8_t* dst);
  void write(uint32_t recno, const uint8_t* src);
  // Appends a record; when untrusted the caller holds the append lock and
  // the record, its end byte and the new count are written at once.
  uint32_t append(const uint8_t* src);

  // Writes held-back records, then the end byte and the header.
  void flush();
  void sync();
  void trim();
  // Forgets changes held back (a write failed and the program goes on).
  void discard();
  bool has_changes() const { return cache_.dirty_count() > 0 || count_ != disk_count_; }

  // A walk in index order through a table larger than the cache meets its
  // records here and there in the file: the records it comes to next are
  // read at once, in the order of the file and side by side, so that each
  // costs less than a read of its own. Only while trusted; any change
  // drops them.
  bool read_ahead_wanted(uint32_t recno);
  void read_ahead(std::vector<uint32_t>& recnos);

  // Reads records [from, to] in large runs straight from the file (after a
  // flush), for index builds and copies.
  void scan(uint32_t from, uint32_t to, const std::function<void(uint32_t, const uint8_t*)>& fn);

  // Pack: the live records written into a new file beside the table, which
  // then takes the table's place (see take_place_of); this object uses the
  // new file. Needs the table open exclusive.
  void pack();
  // Zap, in place as the host's runtime does it: the count set to 0 first
  // (from then on every reader sees an empty table), then the records cut
  // off. Needs the table open exclusive.
  void zap();
  // The table takes the contents of another complete table file of the
  // same fields, closed and named `fresh` (display: its name in errors),
  // which then ceases to exist. Needs the table open exclusive.
  void replace_with(const std::string& display, const std::string& fresh);

  // Locks of the convention (without waiting).
  bool lock_table();
  bool lock_record(uint32_t recno);
  void unlock_record(uint32_t recno);
  // The append lock, retried for a while; false when it stayed taken.
  bool lock_header();
  void unlock_header();
  // Releases the whole-table, record and append locks.
  void unlock_all();

  // Bytes that break the format (the header's, or a field's found on
  // reading it): the damaged-table error, and nothing is written into the
  // file again.
  [[noreturn]] void corrupt(const std::string& why);
  // Number field f of record recno whose bytes are no number: asterisks (a
  // value too wide for the field) or anything else (damage). Either way
  // nothing is taken from them and the file is not written again.
  [[noreturn]] void not_a_number(const DbfField& f, const uint8_t* bytes, uint32_t recno);

 private:
  DbfFile(std::unique_ptr<io::File> file, std::string display, std::string path);
  void read_header();
  PageCache::Frame* block(uint32_t b, bool for_new_records);
  uint64_t record_offset(uint32_t recno) const {
    return header_.header_len + static_cast<uint64_t>(recno - 1) * header_.record_len;
  }
  void write_count_and_date(uint32_t count);
  // The complete file at `fresh`, open here with exclusive marks, in the
  // table's place. Where the file system swaps two names at once, the names
  // are swapped while both files are held, so that no station ever opens
  // either in between, and the old contents, under `fresh` then, are
  // removed once closed. Elsewhere (network shares, which refuse to rename
  // or delete a file anybody holds open) both files are closed first and
  // `fresh` renamed over the table: a server refuses that while another
  // station has the table open, and the table stays as it was. A crash at
  // any point leaves the old table or the new one, whole, under its name.
  // On a failure `fresh` is removed.
  void take_place_of(const std::string& fresh, std::unique_ptr<io::File> nf);
  // The table's own file again, exclusive, after it was closed to be
  // replaced; a stand-in that fails every operation when it cannot be had.
  bool reopen();
  // New files of earlier rewrites of this table that a crash left beside
  // it and that nobody holds.
  void remove_stray_copies();
  // Forgets what was read of the old file: the new one is in its place.
  void adopt(uint32_t count);
  // Cuts what a failed append wrote past the count.
  void cut_back(uint64_t size);
  void refuse_if_damaged();

  std::unique_ptr<io::File> file_;
  std::string display_;
  std::string path_;
  DbfHeader header_;
  uint32_t count_ = 0;
  uint32_t disk_count_ = 0;
  bool trusted_ = false;
  uint32_t per_block_ = 1;
  PageCache cache_;
  int64_t last_miss_ = -2;
  uint32_t run_ = 1;
  std::vector<uint8_t> io_buf_;
  bool damaged_ = false;
  // The records read ahead, in the walk's order, and the next one due.
  // Their bytes lie in frames of the page caches, held (as changed pages
  // are) until the walk is done with them: they count in the caches'
  // budget, and the memory goes back to the caches after.
  std::vector<uint32_t> ahead_recs_;
  PageCache ahead_cache_{PageCache::usual_page_bytes()};
  std::vector<PageCache::Frame*> ahead_frames_;
  uint32_t ahead_per_frame_ = 1;
  size_t ahead_next_ = 0;
  uint8_t* ahead_slot(size_t i) {
    return ahead_frames_[i / ahead_per_frame_]->data() + (i % ahead_per_frame_) * header_.record_len;
  }
  // Whether recno is (about) the next record read ahead; the walk may have
  // passed over a few.
  bool ahead_due(uint32_t recno) {
    for (size_t i = ahead_next_; i < ahead_recs_.size() && i < ahead_next_ + 8; ++i)
      if (ahead_recs_[i] == recno) {
        ahead_next_ = i;
        return true;
      }
    return false;
  }
  void drop_ahead() {
    ahead_recs_.clear();
    ahead_next_ = 0;
    if (!ahead_frames_.empty()) {
      ahead_frames_.clear();
      ahead_cache_.clear();
    }
  }
  // A walk in the order of the file through a table larger than the cache
  // reads its records in runs into a buffer of its own, larger while the
  // walk goes on, up to a fixed size: the caches keep what they held, and
  // the memory of the walk does not grow with the table. Changes written
  // meanwhile are written into the buffer too.
  std::vector<uint8_t> stream_;
  uint32_t stream_first_ = 0;  // the buffer's first record
  uint32_t stream_count_ = 0;  // records in it (0: none)
  bool in_stream(uint32_t recno) const { return recno >= stream_first_ && recno - stream_first_ < stream_count_; }
  void fill_stream(uint32_t recno);
  void drop_stream() { stream_count_ = 0; }
};

}  // namespace rt::db
