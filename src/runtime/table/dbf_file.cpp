#include "runtime/table/dbf_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/system/busy.h"
#include "runtime/system/clock.h"
#include "runtime/table/field_codec.h"
#include "runtime/table/locks.h"
#include "runtime/table/parallel.h"
#include "runtime/table/table_error.h"

namespace rt::db {
namespace {

void sync_folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

DbfFile::DbfFile(std::unique_ptr<io::File> file, std::string display, std::string path)
    : file_(std::move(file)), display_(std::move(display)), path_(std::move(path)), cache_(1024) {}

std::unique_ptr<DbfFile> DbfFile::open(const std::string& display, const std::string& path, bool exclusive) {
  for (int attempt = 0;; ++attempt) {
    int err = 0;
    auto file = io::open_file(path, false, false, &err);
    if (!file)
      fail_open(display, err,
                err == ENOENT                 ? "table not found"
                : refused_for_permission(err) ? "no permission to open the table"
                                              : "table cannot be opened");
    int rc = locks::hold_open(*file, exclusive);
    if (rc == EAGAIN)
      fail_open(display, EACCES,
                exclusive ? "table in use by another station" : "table in exclusive use by another station");
    if (rc != 0) fail_open(display, rc, "table cannot be locked");
    // A pack or zap elsewhere may have renamed a new file over the name
    // between our open and our lock: open what the name leads to now.
    if (!file->still_named(path) && attempt < 5) continue;
    auto dbf = attach(std::move(file), display, path);
    if (exclusive) dbf->trusted_ = true;
    return dbf;
  }
}

std::unique_ptr<DbfFile> DbfFile::attach(std::unique_ptr<io::File> file, const std::string& display,
                                         const std::string& path) {
  std::unique_ptr<DbfFile> dbf(new DbfFile(std::move(file), display, path));
  dbf->read_header();
  return dbf;
}

void DbfFile::check_named() {
  if (!file_->still_named(path_)) fail_replaced(display_, path_, "table file");
}

void DbfFile::corrupt(const std::string& why) {
  damaged_ = true;
  fail_damaged(display_, kSubCorrupt, "damaged table: " + why);
}

void DbfFile::not_a_number(const DbfField& f, const uint8_t* bytes, uint32_t recno) {
  if (codec::holds_asterisks(bytes, f.len)) {
    damaged_ = true;
    fail_asterisks(display_, f.name, f.type, f.len, f.dec, recno);
  }
  // What was meant by "12X" cannot be told.
  corrupt("field " + f.name + " of record " + std::to_string(recno) + " is not a number");
}

void DbfFile::refuse_if_damaged() {
  // A table that did not read as it should is never written to.
  if (damaged_) fail_damaged(display_, kSubCorrupt, "damaged table: no changes are written");
}

void DbfFile::read_header() {
  uint8_t first[kDbfHeaderSize];
  size_t got = 0;
  if (int rc = file_->read_at(first, sizeof first, 0, &got); rc != 0) fail_read(display_, rc, "table cannot be read");
  // The first byte tells the format: a table of another family (or no
  // table) is not damaged, but its bytes mean something else here.
  if (got > 0) {
    if (std::string why = dbf_version_refusal(first[0]); !why.empty()) {
      damaged_ = true;
      fail_damaged(display_, kSubFormat, why);
    }
  }
  uint32_t hlen = dbf_announced_header_length(first, got);
  if (got < kDbfHeaderSize || hlen < kDbfHeaderSize) corrupt("header cut short");
  std::vector<uint8_t> raw(hlen);
  if (int rc = file_->read_at(raw.data(), hlen, 0, &got); rc != 0) fail_read(display_, rc, "table cannot be read");
  // The size after the header: a station appending writes its records
  // before the count, so the count read first always fits the size.
  uint64_t size = 0;
  if (int rc = file_->size(&size); rc != 0) fail_read(display_, rc, "table cannot be read");
  DbfHeader h;
  std::string why = parse_dbf_header(raw.data(), got, size, &h);
  if (!why.empty()) corrupt(why);
  header_ = std::move(h);
  count_ = disk_count_ = header_.count;
  per_block_ = std::max<uint32_t>(1, static_cast<uint32_t>(PageCache::usual_page_bytes() / header_.record_len));
  cache_.reshape(static_cast<size_t>(per_block_) * header_.record_len);
}

void DbfFile::set_trusted(bool trusted) {
  if (trusted_ == trusted) return;
  if (!trusted) {
    flush();
    cache_.clear();
    drop_ahead();
    drop_stream();
  }
  trusted_ = trusted;
}

void DbfFile::refresh_count() {
  if (has_changes()) return;
  uint8_t head[8];
  size_t got = 0;
  if (int rc = file_->read_at(head, sizeof head, 0, &got); rc != 0) fail_read(display_, rc, "table cannot be read");
  if (got < sizeof head) corrupt("table header cut short");
  uint32_t count = get_u32(head + 4);
  if (count == disk_count_) return;
  uint64_t size = 0;
  if (int rc = file_->size(&size); rc != 0) fail_read(display_, rc, "table cannot be read");
  if (header_.header_len + static_cast<uint64_t>(count) * header_.record_len > size)
    corrupt("record count beyond the end of the file");
  drop_ahead();
  drop_stream();
  count_ = disk_count_ = count;
  header_.count = count;
}

PageCache::Frame* DbfFile::block(uint32_t b, bool for_new_records) {
  if (auto* f = cache_.find(b)) return f;
  const uint32_t rl = header_.record_len;
  const uint64_t first = static_cast<uint64_t>(b) * per_block_;  // records before the block
  if (first >= disk_count_) {
    if (!for_new_records) corrupt("record beyond the end of the table");
    PageCache::Frame* f = cache_.insert(b);
    std::memset(f->data(), ' ', cache_.page_bytes());
    return f;
  }
  // Reading on from the block just read: read ahead, more each time.
  run_ = (last_miss_ + 1 == static_cast<int64_t>(b)) ? std::min<uint32_t>(run_ * 2, 64) : 1;
  last_miss_ = b;
  uint32_t blocks = 1;
  while (blocks < run_ && static_cast<uint64_t>(b + blocks) * per_block_ < disk_count_ && !cache_.find(b + blocks))
    ++blocks;
  uint64_t records = std::min<uint64_t>(disk_count_ - first, static_cast<uint64_t>(blocks) * per_block_);
  size_t bytes = records * rl;
  io_buf_.resize(bytes);
  size_t got = 0;
  int rc = file_->read_at(io_buf_.data(), bytes, record_offset(static_cast<uint32_t>(first + 1)), &got);
  if (rc != 0) fail_read(display_, rc, "table cannot be read");
  if (got < bytes) corrupt("file shorter than its record count");
  PageCache::Frame* wanted = nullptr;
  size_t block_bytes = cache_.page_bytes();
  for (uint32_t k = 0; k < blocks; ++k) {
    PageCache::Frame* f = cache_.insert(b + k);
    size_t from = k * block_bytes;
    size_t take = std::min(block_bytes, bytes - std::min(bytes, from));
    if (take) std::memcpy(f->data(), io_buf_.data() + from, take);
    if (take < block_bytes) std::memset(f->data() + take, ' ', block_bytes - take);
    if (k == 0) wanted = f;
  }
  cache_.find(b);  // most recently used
  return wanted;
}

void DbfFile::read(uint32_t recno, uint8_t* dst) {
  const uint32_t rl = header_.record_len;
  if (!trusted_) {
    size_t got = 0;
    int rc = file_->read_at(dst, rl, record_offset(recno), &got);
    if (rc != 0) fail_read(display_, rc, "table cannot be read");
    if (got < rl) corrupt("file shorter than its record count");
    return;
  }
  uint32_t i = recno - 1;
  uint32_t b = i / per_block_;
  PageCache::Frame* f = cache_.find(b);
  if (ahead_due(recno)) {
    // A cached block holds changes not yet written: it comes first.
    const uint8_t* rec = ahead_slot(ahead_next_++);
    if (!f) {
      std::memcpy(dst, rec, rl);
      return;
    }
  }
  if (!f && recno <= disk_count_ && static_cast<uint64_t>(disk_count_) * rl > cache_budget() / 2) {
    // A table larger than the cache: its records are read past the caches.
    if (!in_stream(recno)) {
      if (b == last_miss_ || b == last_miss_ + 1) {
        fill_stream(recno);
      } else {
        // A record here and there: read just the record; caching its
        // neighbours would only push out other pages.
        last_miss_ = b;
        size_t got = 0;
        int rc = file_->read_at(dst, rl, record_offset(recno), &got);
        if (rc != 0) fail_read(display_, rc, "table cannot be read");
        if (got < rl) corrupt("file shorter than its record count");
        return;
      }
    }
    last_miss_ = b;
    std::memcpy(dst, stream_.data() + static_cast<size_t>(recno - stream_first_) * rl, rl);
    return;
  }
  if (!f) f = block(b, recno > disk_count_);
  std::memcpy(dst, f->data() + static_cast<size_t>(i % per_block_) * rl, rl);
}

void DbfFile::fill_stream(uint32_t recno) {
  constexpr size_t kFirstRun = 4u << 10, kLongestRun = 256u << 10;
  const uint32_t rl = header_.record_len;
  // Larger each time the walk reads on from the end of the last run.
  const bool on = stream_count_ > 0 && recno == stream_first_ + stream_count_;
  const size_t want = on ? std::min(kLongestRun, stream_.size() * 2) : kFirstRun;
  const uint32_t n = static_cast<uint32_t>(
      std::min<uint64_t>(std::max<size_t>(1, want / rl), static_cast<uint64_t>(disk_count_) - recno + 1));
  drop_stream();
  stream_.resize(std::max<size_t>(want, rl));
  size_t got = 0;
  if (int rc = file_->read_at(stream_.data(), static_cast<size_t>(n) * rl, record_offset(recno), &got); rc != 0)
    fail_read(display_, rc, "table cannot be read");
  if (got < static_cast<size_t>(n) * rl) corrupt("file shorter than its record count");
  // Changes not yet written are newer than the file, and their blocks may
  // be written and leave the cache while the buffer still holds the run.
  if (cache_.dirty_count() > 0) {
    for (uint32_t b = (recno - 1) / per_block_; static_cast<uint64_t>(b) * per_block_ < recno - 1 + n; ++b) {
      PageCache::Frame* f = cache_.find(b);
      if (!f || !f->dirty) continue;
      const uint32_t first = std::max(b * per_block_ + 1, recno), last = std::min((b + 1) * per_block_, recno + n - 1);
      std::memcpy(stream_.data() + static_cast<size_t>(first - recno) * rl,
                  f->data() + static_cast<size_t>(first - 1 - b * per_block_) * rl,
                  static_cast<size_t>(last - first + 1) * rl);
    }
  }
  stream_first_ = recno;
  stream_count_ = n;
}

void DbfFile::write(uint32_t recno, const uint8_t* src) {
  refuse_if_damaged();
  drop_ahead();
  const uint32_t rl = header_.record_len;
  if (!trusted_) {
    if (int rc = file_->write_at(src, rl, record_offset(recno)); rc != 0)
      fail_write(display_, rc, "table cannot be written");
    return;
  }
  uint32_t i = recno - 1;
  PageCache::Frame* f = block(i / per_block_, true);
  std::memcpy(f->data() + static_cast<size_t>(i % per_block_) * rl, src, rl);
  cache_.mark_dirty(f);
  if (in_stream(recno)) std::memcpy(stream_.data() + static_cast<size_t>(recno - stream_first_) * rl, src, rl);
  // One operation that changes record after record (a whole table
  // appended, deletions over a walk) holds back no more than a table's
  // changes wait between operations.
  if (cache_.dirty_count() * cache_.page_bytes() > kDbfHeldBackBytes) {
    flush();
    PageCache::trim_all();
  }
}

uint32_t DbfFile::append(const uint8_t* src) {
  refuse_if_damaged();
  if (trusted_) {
    uint32_t r = ++count_;
    write(r, src);
    return r;
  }
  const uint32_t rl = header_.record_len;
  uint32_t r = count_ + 1;
  uint64_t size = 0;
  if (int rc = file_->size(&size); rc != 0) fail_read(display_, rc, "table cannot be read");
  if (size < record_offset(r)) corrupt("file shorter than its record count");
  io_buf_.assign(src, src + rl);
  io_buf_.push_back(kDbfEndOfFile);
  try {
    if (int rc = file_->write_at(io_buf_.data(), io_buf_.size(), record_offset(r)); rc != 0)
      fail_write(display_, rc, "table cannot be written");
    write_count_and_date(r);
  } catch (const TableFault&) {
    cut_back(size);
    throw;
  }
  count_ = disk_count_ = r;
  return r;
}

void DbfFile::cut_back(uint64_t size) {
  // Bytes of records the count does not take in would read as rows to
  // anyone who counts records by the file's size, or who stops at the end
  // byte that the first new record wrote over. Both go back as they were;
  // an overwrite and a shrink need no room on the disk. Should they fail
  // too, the count still keeps the table right for this engine.
  const uint64_t end = record_offset(disk_count_ + 1);
  if (size > end) {
    const uint8_t eof = kDbfEndOfFile;
    file_->write_at(&eof, 1, end);
  }
  uint64_t now = 0;
  if (file_->size(&now) == 0 && now > size) file_->truncate(size);
}

void DbfFile::write_count_and_date(uint32_t count) {
  uint8_t upd[7];
  Date d = today();
  encode_dbf_update(upd, d.year(), d.month(), d.day(), count);
  if (int rc = file_->write_at(upd, sizeof upd, 1); rc != 0) fail_write(display_, rc, "table cannot be written");
  std::memcpy(header_.raw.data() + 1, upd, sizeof upd);
  header_.count = count;
}

void DbfFile::flush() {
  if (!has_changes()) return;
  refuse_if_damaged();
  const uint32_t rl = header_.record_len;
  std::vector<PageCache::Frame*> dirty = cache_.dirty_frames();
  std::sort(dirty.begin(), dirty.end(), [](auto* a, auto* b) { return a->key < b->key; });
  const size_t block_bytes = cache_.page_bytes();
  const bool appending = count_ != disk_count_;
  uint64_t size_before = 0;
  if (appending)
    if (int rc = file_->size(&size_before); rc != 0) fail_write(display_, rc, "table cannot be written");
  // Every block stays dirty until the count is written: after a failure the
  // appended records are cut off and all of it is written again.
  try {
    size_t i = 0;
    while (i < dirty.size()) {
      size_t j = i + 1;
      while (j < dirty.size() && dirty[j]->key == dirty[j - 1]->key + 1 && (j - i) * block_bytes < (1u << 20)) ++j;
      uint64_t first = dirty[i]->key * per_block_;  // records before the run
      uint64_t records = std::min<uint64_t>((j - i) * per_block_, count_ - std::min<uint64_t>(count_, first));
      io_buf_.resize(records * rl);
      for (size_t k = i; k < j; ++k) {
        size_t from = (k - i) * block_bytes;
        if (from >= io_buf_.size()) break;
        std::memcpy(io_buf_.data() + from, dirty[k]->data(), std::min(block_bytes, io_buf_.size() - from));
      }
      if (records > 0) {
        int rc = file_->write_at(io_buf_.data(), io_buf_.size(), record_offset(static_cast<uint32_t>(first + 1)));
        if (rc != 0) fail_write(display_, rc, "table cannot be written");
      }
      i = j;
    }
    if (appending) {
      uint8_t eof = kDbfEndOfFile;
      if (int rc = file_->write_at(&eof, 1, record_offset(count_ + 1)); rc != 0)
        fail_write(display_, rc, "table cannot be written");
    }
    write_count_and_date(count_);
  } catch (const TableFault&) {
    if (appending) cut_back(size_before);
    throw;
  }
  for (auto* f : dirty) cache_.mark_clean(f);
  disk_count_ = count_;
}

void DbfFile::sync() {
  if (int rc = file_->sync(); rc != 0) fail_write(display_, rc, "table cannot be written to disk");
}

void DbfFile::trim() {
  if (cache_.dirty_count() * cache_.page_bytes() > kDbfHeldBackBytes) flush();
  PageCache::trim_all();
}

void DbfFile::discard() {
  cache_.clear();
  drop_ahead();
  drop_stream();
  count_ = disk_count_;
}

bool DbfFile::read_ahead_wanted(uint32_t recno) {
  if (!trusted_ || recno > disk_count_ || ahead_due(recno)) return false;
  const uint32_t rl = header_.record_len;
  if (static_cast<uint64_t>(disk_count_) * rl <= cache_budget() / 2) return false;
  const uint32_t b = (recno - 1) / per_block_;
  return b != last_miss_ && b != last_miss_ + 1 && !cache_.find(b);
}

void DbfFile::read_ahead(std::vector<uint32_t>& recnos) {
  drop_ahead();
  while (!recnos.empty() && recnos.back() > disk_count_) recnos.pop_back();
  if (recnos.empty()) return;
  const uint32_t rl = header_.record_len;
  ahead_per_frame_ = static_cast<uint32_t>(ahead_cache_.page_bytes() / rl);
  if (ahead_per_frame_ == 0) return;
  // Frames for the records, held; the other pages make room for them.
  for (size_t k = 0; k * ahead_per_frame_ < recnos.size(); ++k) {
    PageCache::Frame* f = ahead_cache_.insert(k);
    ahead_cache_.mark_dirty(f);
    ahead_frames_.push_back(f);
  }
  PageCache::trim_all();
  // Read in the order of the file, each record into its place in the walk.
  std::vector<uint64_t> by_offset(recnos.size());
  for (size_t i = 0; i < recnos.size(); ++i) by_offset[i] = (uint64_t{recnos[i]} << 32) | i;
  std::sort(by_offset.begin(), by_offset.end());
  // Records close together in the file are read in one piece (a table
  // in about the index's order reads in large runs), up to a piece's size.
  constexpr uint64_t kGap = 4096, kPiece = 64u << 10;
  struct Piece {
    size_t first, last;  // in by_offset
  };
  std::vector<Piece> pieces;
  for (size_t k = 0; k < by_offset.size(); ++k) {
    const uint64_t at = record_offset(static_cast<uint32_t>(by_offset[k] >> 32));
    if (!pieces.empty()) {
      Piece& p = pieces.back();
      const uint64_t start = record_offset(static_cast<uint32_t>(by_offset[p.first] >> 32));
      const uint64_t end = record_offset(static_cast<uint32_t>(by_offset[p.last] >> 32)) + rl;
      if (at <= end + kGap && at + rl - start <= kPiece) {
        p.last = k;
        continue;
      }
    }
    pieces.push_back({k, k});
  }
  // Parts of the pieces on threads of their own: the time goes to the
  // system's share of each read, which the other cores can take on.
  const unsigned parts = pieces.size() >= 1024 ? build_threads() : 1;
  std::vector<char> failed(parts);
  std::vector<std::vector<uint8_t>> bufs(parts, std::vector<uint8_t>(kPiece + rl));
  run_parallel(parts, [&](unsigned part) {
    const size_t from = pieces.size() * part / parts, to = pieces.size() * (part + 1) / parts;
    uint8_t* buf = bufs[part].data();
    for (size_t k = from; k < to; ++k) {
      const Piece& p = pieces[k];
      const uint64_t start = record_offset(static_cast<uint32_t>(by_offset[p.first] >> 32));
      const size_t bytes = record_offset(static_cast<uint32_t>(by_offset[p.last] >> 32)) + rl - start;
      size_t got = 0;
      if (file_->read_at(buf, bytes, start, &got) != 0 || got < bytes) {
        failed[part] = 1;
        return;
      }
      for (size_t i = p.first; i <= p.last; ++i) {
        const uint64_t at = record_offset(static_cast<uint32_t>(by_offset[i] >> 32));
        std::memcpy(ahead_slot(by_offset[i] & 0xffffffffu), buf + (at - start), rl);
      }
    }
  });
  // A read that failed is left to the walk itself, which reports it at
  // the record where it happens.
  for (char f : failed)
    if (f) {
      drop_ahead();
      return;
    }
  ahead_recs_.swap(recnos);
}

void DbfFile::scan(uint32_t from, uint32_t to, const std::function<void(uint32_t, const uint8_t*)>& fn) {
  if (trusted_) flush();
  const uint32_t rl = header_.record_len;
  const uint32_t per_run = std::max<uint32_t>(1, (1u << 20) / rl);
  std::vector<uint8_t> buf;
  for (uint32_t r = from; r <= to && r >= from;) {
    uint32_t n = std::min<uint64_t>(per_run, static_cast<uint64_t>(to) - r + 1);
    buf.resize(static_cast<size_t>(n) * rl);
    size_t got = 0;
    if (int rc = file_->read_at(buf.data(), buf.size(), record_offset(r), &got); rc != 0)
      fail_read(display_, rc, "table cannot be read");
    if (got < buf.size()) corrupt("file shorter than its record count");
    for (uint32_t k = 0; k < n; ++k) fn(r + k, buf.data() + static_cast<size_t>(k) * rl);
    // A scan of a large table is one operation: the screen must not wait
    // for its end.
    rt::busy();
    if (to - r < n) break;
    r += n;
  }
}

void DbfFile::pack() {
  refuse_if_damaged();
  flush();
  remove_stray_copies();
  const std::string tmp = path_ + "." + std::to_string(::getpid()) + ".new";
  int err = 0;
  auto nf = io::open_file(tmp, true, true, &err);
  if (!nf) fail_write(display_, err, "cannot write the new table file");
  if (int rc = locks::hold_open(*nf, true); rc != 0) {
    nf.reset();
    io::remove_file_patiently(tmp);
    fail_write(display_, rc, "cannot write the new table file");
  }
  uint32_t kept = 0;
  try {
    std::vector<uint8_t> out(header_.raw.begin(), header_.raw.end());
    uint64_t at = 0;
    const uint32_t rl = header_.record_len;
    auto drain = [&] {
      if (int rc = nf->write_at(out.data(), out.size(), at); rc != 0)
        fail_write(display_, rc, "cannot write the new table file");
      at += out.size();
      out.clear();
    };
    if (count_ > 0) {
      scan(1, count_, [&](uint32_t, const uint8_t* rec) {
        if (rec[0] == kDbfDeleted) return;
        out.insert(out.end(), rec, rec + rl);
        ++kept;
        if (out.size() >= (1u << 20)) drain();
      });
    }
    out.push_back(kDbfEndOfFile);
    drain();
    uint8_t upd[7];
    Date d = today();
    encode_dbf_update(upd, d.year(), d.month(), d.day(), kept);
    if (int rc = nf->write_at(upd, sizeof upd, 1); rc != 0) fail_write(display_, rc, "cannot write the new table file");
    if (int rc = nf->sync(); rc != 0) fail_write(display_, rc, "cannot write the new table file");
  } catch (const TableFault&) {
    nf.reset();
    io::remove_file_patiently(tmp);
    throw;
  }
  io::copy_permissions(path_, tmp);
  take_place_of(tmp, std::move(nf));
  adopt(kept);
}

void DbfFile::zap() {
  refuse_if_damaged();
  flush();
  write_count_and_date(0);
  const uint8_t eof = kDbfEndOfFile;
  if (int rc = file_->write_at(&eof, 1, header_.header_len); rc != 0)
    fail_write(display_, rc, "table cannot be written");
  if (int rc = file_->truncate(header_.header_len + 1); rc != 0) fail_write(display_, rc, "table cannot be written");
  sync();
  adopt(0);
}

void DbfFile::replace_with(const std::string& display, const std::string& fresh) {
  refuse_if_damaged();
  flush();
  int err = 0;
  auto nf = io::open_file(fresh, false, false, &err);
  if (!nf) fail_open(display, err, "table cannot be opened");
  if (int rc = locks::hold_open(*nf, true); rc != 0)
    fail_open(display, rc == EAGAIN ? EACCES : rc, "table in use by another station");
  // Its header read as any table's, then the file taken back from it.
  auto other = attach(std::move(nf), display, fresh);
  const std::vector<DbfField>& mine = fields();
  const std::vector<DbfField>& theirs = other->fields();
  const bool same = header_.record_len == other->record_len() && mine.size() == theirs.size() &&
                    std::equal(mine.begin(), mine.end(), theirs.begin(), [](const DbfField& a, const DbfField& b) {
                      return a.name == b.name && a.type == b.type && a.len == b.len && a.dec == b.dec;
                    });
  if (!same) fail_write(display_, EINVAL, "new table of other fields: " + display);
  if (int rc = other->file_->sync(); rc != 0) fail_write(display, rc, "table cannot be written to disk");
  const uint32_t count = other->count();
  DbfHeader header = other->header_;
  io::copy_permissions(path_, fresh);
  take_place_of(fresh, std::move(other->file_));
  header_ = std::move(header);
  adopt(count);
}

void DbfFile::take_place_of(const std::string& fresh, std::unique_ptr<io::File> nf) {
  int rc = io::exchange_files(fresh, path_);
  if (rc == 0) {
    file_ = std::move(nf);
    io::remove_file_patiently(fresh);
    sync_folder_of(path_);
    return;
  }
  if (!io::cannot_exchange(rc)) {
    nf.reset();
    io::remove_file_patiently(fresh);
    fail_write(display_, rc, "cannot replace the table file");
  }
  nf.reset();
  file_ = io::closed_file();
  rc = io::rename_file_patiently(fresh, path_);
  // Some share clients remove the table first and then find the new file
  // still held (by themselves: a file just closed is let go a moment
  // later): the new file is then the only copy of the table, and it goes
  // in place whatever it takes, never away.
  if (rc != 0 && !io::exists(path_) && io::exists(fresh)) rc = io::rename_file_patiently(fresh, path_, 30);
  if (rc != 0 && !io::exists(path_)) {
    fail_write(display_, rc, "table file missing; its new contents are in " + fresh.substr(fresh.rfind('/') + 1));
  }
  if (rc != 0) {
    io::remove_file_patiently(fresh);
    reopen();
    if (rc == EBUSY || rc == EACCES || rc == EPERM) fail_open(display_, EACCES, "table in use by another station");
    fail_write(display_, rc, "cannot replace the table file");
  }
  sync_folder_of(path_);
  if (!reopen()) fail_open(display_, EACCES, "table in use by another station");
}

bool DbfFile::reopen() {
  int err = 0;
  auto f = io::open_file(path_, false, false, &err);
  if (f && locks::hold_open(*f, true) == 0) {
    file_ = std::move(f);
    return true;
  }
  file_ = io::closed_file();
  return false;
}

void DbfFile::remove_stray_copies() {
  for (const std::string& stray : io::stray_copies(path_)) {
    int err = 0;
    auto f = io::open_file(stray, false, false, &err);
    if (!f || locks::hold_open(*f, true) != 0) continue;  // another station's, at work
    f.reset();
    io::remove_file_patiently(stray);
  }
}

void DbfFile::adopt(uint32_t count) {
  uint8_t upd[7];
  Date d = today();
  encode_dbf_update(upd, d.year(), d.month(), d.day(), count);
  std::memcpy(header_.raw.data() + 1, upd, sizeof upd);
  header_.count = count;
  count_ = disk_count_ = count;
  cache_.clear();
  drop_ahead();
  drop_stream();
  last_miss_ = -2;
}

bool DbfFile::lock_table() {
  return file_->lock(locks::kHeaderByte, locks::kTableLength + 1, io::LockKind::Write) == 0;
}

bool DbfFile::lock_record(uint32_t recno) {
  return file_->lock(locks::record_byte(recno), 1, io::LockKind::Write) == 0;
}

void DbfFile::unlock_record(uint32_t recno) { file_->unlock(locks::record_byte(recno), 1); }

bool DbfFile::lock_header() { return locks::wait_brief(*file_, locks::kHeaderByte, 1, io::LockKind::Write) == 0; }

void DbfFile::unlock_header() { file_->unlock(locks::kHeaderByte, 1); }

void DbfFile::unlock_all() { file_->unlock(locks::kBase, locks::kTableLength + 1); }

}  // namespace rt::db
