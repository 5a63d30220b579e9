#include "runtime/table/table.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "runtime/system/busy.h"
#include "runtime/table/field_codec.h"
#include "runtime/table/locks.h"
#include "runtime/table/table_error.h"

namespace rt::db {

std::unique_ptr<Table> Table::open(const std::string& display, const std::string& path, std::string alias,
                                   bool exclusive) {
  static uint64_t opens = 0;
  std::unique_ptr<Table> t(new Table());
  t->serial_ = ++opens;
  t->dbf_ = DbfFile::open(display, path, exclusive);
  t->alias_ = std::move(alias);
  t->exclusive_ = exclusive;
  t->buf_.assign(t->dbf_->record_len(), ' ');
  t->orig_ = t->buf_;
  t->go_top();
  return t;
}

Table::~Table() {
  if (!dbf_) return;  // the open failed half way
  // The facade has written the changes (or given them up) before closing;
  // this is the last chance for anything left, and nothing may escape.
  try {
    flush_all();
  } catch (const TableFault&) {
  }
  if (flocked_ || !rlocks_.empty()) dbf_->unlock_all();
}

Table::Snapshot Table::snapshot() const { return Snapshot{recno_, eof_, bof_, found_, dirty_, appended_, buf_, orig_}; }

void Table::restore(const Snapshot& s) {
  recno_ = s.recno;
  eof_ = s.eof;
  bof_ = s.bof;
  found_ = s.found;
  dirty_ = s.dirty;
  appended_ = s.appended;
  buf_ = s.buf;
  orig_ = s.orig;
}

void Table::checkpoint() {
  saved_.recno = recno_;
  saved_.eof = eof_;
  saved_.bof = bof_;
  saved_.found = found_;
  saved_.dirty = dirty_;
  saved_.appended = appended_;
  saved_.buf.assign(buf_.begin(), buf_.end());
  saved_.orig.assign(orig_.begin(), orig_.end());
}

void Table::rollback() {
  if (saved_.buf.size() != buf_.size()) return;
  restore(saved_);
  if (!eof_ && recno_ > dbf_->count()) set_eof();
}

void Table::fall_off(bool at_start) {
  set_eof();
  bof_ = at_start;
  found_ = false;
}

// ---- Position -----------------------------------------------------------------

void Table::load(uint32_t recno) {
  // Every record read passes here, the loops inside one operation (a count,
  // a filtered copy) included.
  rt::busy();
  dbf_->read(recno, buf_.data());
  orig_ = buf_;
  recno_ = recno;
  eof_ = false;
  dirty_ = false;
  appended_ = false;
}

void Table::set_eof() {
  std::memset(buf_.data(), ' ', buf_.size());
  orig_ = buf_;
  recno_ = dbf_->count() + 1;
  eof_ = true;
  dirty_ = false;
  appended_ = false;
}

bool Table::visible() {
  if (buf_[0] == kDbfDeleted) return false;
  return !filter_ || filter_();
}

void Table::begin_move() { flush_record(); }

void Table::refresh_if_untrusted() {
  if (!trusted()) dbf_->refresh_count();
}

bool Table::load_entry(Index& ix) {
  const uint32_t r = ix.ntx->rec();
  if (r == 0 || r > dbf_->count()) {
    refresh_if_untrusted();
    if (r == 0 || (r > dbf_->count() && trusted())) ix.ntx->corrupt("entry for a record the table lacks");
    // Unlocked, a station holding the table may have written this entry
    // before the count that makes the record ours to see.
    if (r > dbf_->count()) return false;
  }
  load(r);
  if (!ix.key.matches(buf_.data(), ix.ntx->key())) {
    // Locked, the table and its index are as their last writer left them,
    // together: an entry naming a record of another key would hide that
    // record or show it in another's place. Unlocked, a station may be
    // between writing the record and writing its entries.
    if (trusted()) ix.ntx->corrupt("entry does not match its record");
    return false;
  }
  return visible();
}

void Table::walk_on(Index& ix, uint32_t recno) {
  constexpr uint32_t kFirst = 256;  // steps before, and records of, the first read-ahead
  if (++walk_ < kFirst || !dbf_->read_ahead_wanted(recno)) return;
  // Larger each time, up to three megabytes (which the caches make room
  // for): the larger, the closer together in the file.
  const uint32_t most = std::max<uint32_t>(kFirst, (3u << 20) / dbf_->record_len());
  ahead_ = ahead_ ? std::min(ahead_ * 2, most) : kFirst;
  std::vector<uint32_t> recs;
  recs.reserve(ahead_);
  ix.ntx->peek_records(ahead_, &recs);
  // The index pages just read count in the caches' budget at once; no
  // page is held between the steps of a walk.
  PageCache::trim_all();
  dbf_->read_ahead(recs);
}

bool Table::order_first() {
  walk_ends();
  if (order_ > 0) {
    Index& ix = indexes_[order_ - 1];
    for (bool ok = ix.ntx->first(); ok; ok = ix.ntx->next())
      if (load_entry(ix)) return true;
    return false;
  }
  for (uint32_t r = 1; r <= dbf_->count(); ++r) {
    load(r);
    if (visible()) return true;
  }
  return false;
}

bool Table::order_last() {
  walk_ends();
  if (order_ > 0) {
    Index& ix = indexes_[order_ - 1];
    for (bool ok = ix.ntx->last(); ok; ok = ix.ntx->prev())
      if (load_entry(ix)) return true;
    return false;
  }
  for (uint32_t r = dbf_->count(); r >= 1; --r) {
    load(r);
    if (visible()) return true;
  }
  return false;
}

bool Table::order_next() {
  if (eof_) return false;
  if (order_ > 0) {
    Index& ix = indexes_[order_ - 1];
    position_cursor(ix);
    bool ok = ix.ntx->positioned();
    if (ok && ix.ntx->rec() == recno_) ok = ix.ntx->next();
    for (; ok; ok = ix.ntx->next()) {
      const uint32_t r = ix.ntx->rec();
      if (r != 0 && r <= dbf_->count()) walk_on(ix, r);
      if (load_entry(ix)) return true;
    }
    return false;
  }
  for (uint32_t r = recno_ + 1;; ++r) {
    if (r > dbf_->count()) refresh_if_untrusted();
    if (r > dbf_->count()) return false;
    load(r);
    if (visible()) return true;
  }
}

bool Table::order_prev() {
  walk_ends();
  if (eof_) return order_last();
  if (order_ > 0) {
    Index& ix = indexes_[order_ - 1];
    position_cursor(ix);
    bool ok = ix.ntx->positioned() ? ix.ntx->prev() : ix.ntx->last();
    for (; ok; ok = ix.ntx->prev())
      if (load_entry(ix)) return true;
    return false;
  }
  for (uint32_t r = recno_ - 1; r >= 1; --r) {
    load(r);
    if (visible()) return true;
  }
  return false;
}

void Table::go_top() {
  begin_move();
  refresh_if_untrusted();
  IndexReadGuard guard(*this);
  bof_ = false;
  if (!order_first()) {
    set_eof();
    bof_ = true;
  }
}

void Table::go_bottom() {
  begin_move();
  refresh_if_untrusted();
  IndexReadGuard guard(*this);
  bof_ = false;
  if (!order_last()) {
    set_eof();
    bof_ = true;
  }
}

void Table::go_to(long recno) {
  walk_ends();
  begin_move();
  refresh_if_untrusted();
  bof_ = false;
  if (recno >= 1 && static_cast<uint64_t>(recno) <= dbf_->count()) {
    load(static_cast<uint32_t>(recno));
  } else {
    set_eof();
  }
}

void Table::skip(long n) {
  begin_move();
  IndexReadGuard guard(*this);
  if (n == 0) {
    // Reads the record again: what another station wrote shows.
    if (!eof_) load(recno_);
    return;
  }
  bof_ = false;
  if (n > 0) {
    for (long i = 0; i < n; ++i) {
      if (!order_next()) {
        set_eof();
        return;
      }
    }
    return;
  }
  long steps = -n;
  if (eof_) {
    if (!order_last()) {
      set_eof();
      bof_ = true;
      return;
    }
    --steps;
  }
  for (long i = 0; i < steps; ++i) {
    uint32_t here = recno_;
    if (!order_prev()) {
      load(here);
      bof_ = true;
      return;
    }
  }
}

long Table::reccount() {
  refresh_if_untrusted();
  return dbf_->count();
}

long Table::count_visible() {
  flush_record();
  refresh_if_untrusted();
  Snapshot s = snapshot();
  long n = 0;
  if (!filter_) {
    dbf_->scan(1, dbf_->count(), [&](uint32_t, const uint8_t* rec) {
      if (rec[0] != kDbfDeleted) ++n;
    });
  } else {
    each_visible([&] { ++n; });
  }
  restore(s);
  return n;
}

void Table::each_visible(const std::function<void()>& fn) {
  walk_ends();
  refresh_if_untrusted();
  if (dbf_->count() > 0) {
    dbf_->scan(1, dbf_->count(), [&](uint32_t r, const uint8_t* rec) {
      std::memcpy(buf_.data(), rec, buf_.size());
      std::memcpy(orig_.data(), rec, orig_.size());
      recno_ = r;
      eof_ = bof_ = false;
      dirty_ = appended_ = false;
      if (visible()) fn();
    });
  }
  set_eof();
}

std::string Table::stamp() {
  refresh_if_untrusted();
  std::string s = path() + '\n';
  auto add = [&s](const std::string& display, io::File& file) {
    io::Identity id;
    if (int rc = file.identity(&id); rc != 0) fail_read(display, rc, "table cannot be read");
    for (uint64_t v : {id.device, id.inode, id.size, static_cast<uint64_t>(id.changed_ns)})
      s += std::to_string(v) + ' ';
    return id.changed_ns;
  };
  // File systems keep times in steps (2 s on FAT volumes, 1 s on older
  // ones, and shares that cache them): a record changed in place in the
  // step of this look can leave the table's time as it is now. Such a
  // stamp is unverified and equals no other, so the next look reads
  // again; once the step is past, a change shows in the time. An index
  // needs none of this: every writer bumps its version counter.
  constexpr int64_t kTimeStepNs = 2'000'000'000;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const bool unverified =
      add(display(), dbf_->file()) > static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - kTimeStepNs;
  s += std::to_string(dbf_->count()) + ';';
  for (auto& ix : indexes_) {
    NtxFile& n = *ix.ntx;
    // Unlocked, the header is read again under the index lock: a writer
    // bumps the version counter while it holds that lock.
    if (!trusted()) {
      n.lock(false);
      struct Release {
        NtxFile* n;
        ~Release() { n->unlock(); }
      } release{&n};
      n.refresh();
    }
    add(n.display(), n.file());
    s += std::to_string(n.header().version) + ';';
  }
  if (unverified) {
    static uint64_t looks = 0;
    s += "unverified " + std::to_string(++looks);
  }
  return s;
}

// ---- Fields -------------------------------------------------------------------

namespace {

bool same_name(std::string_view query, const std::string& field) {
  if (query.size() != field.size()) return false;
  for (size_t k = 0; k < field.size(); ++k) {
    char c = query[k];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != field[k]) return false;
  }
  return true;
}

size_t name_slot(std::string_view name) {
  auto up = [](char c) -> size_t { return static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); };
  return (name.size() * 31 + up(name.front()) * 7 + up(name.back()) + up(name[name.size() / 2]) * 3) & 63;
}

}  // namespace

int Table::find_field(std::string_view name) const {
  if (auto arrow = name.find("->"); arrow != std::string_view::npos) name = name.substr(arrow + 2);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  if (name.empty()) return -1;
  const auto& fields = dbf_->fields();
  // The program names the same few fields over and over: one comparison
  // with the field last found under a similar name mostly settles it.
  size_t slot = name_slot(name);
  int guess = name_cache_[slot];
  if (guess >= 0 && same_name(name, fields[guess].name)) return guess;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (same_name(name, fields[i].name)) {
      name_cache_[slot] = static_cast<int16_t>(i);
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string Table::str(int i) const {
  const DbfField& f = field(i);
  return std::string(reinterpret_cast<const char*>(buf_.data() + f.offset), f.len);
}

void Table::not_a_number(int i) const { dbf_->not_a_number(field(i), field_bytes(i), recno_); }

Date Table::date(int i) const {
  const DbfField& f = field(i);
  return Date::from_dbf(std::string_view(reinterpret_cast<const char*>(buf_.data() + f.offset), f.len));
}

bool Table::logical(int i) const { return codec::parse_logical(buf_[field(i).offset]); }

void Table::refuse_if_read_only() {
  if (!dbf_->writable()) fail_read_only(display(), dbf_->file().write_refusal(), "table");
  for (auto& ix : indexes_)
    if (!ix.ntx->file().writable()) fail_read_only(ix.ntx->display(), ix.ntx->file().write_refusal(), "index file");
}

void Table::check_named() {
  dbf_->check_named();
  for (auto& ix : indexes_) ix.ntx->check_named();
}

bool Table::has_pending_changes() const {
  if ((dirty_ && !eof_) || dbf_->has_changes()) return true;
  for (const auto& ix : indexes_)
    if (ix.ntx->has_changes()) return true;
  return false;
}

void Table::require_write() {
  refuse_if_read_only();
  if (!exclusive_ && !flocked_ && !rlocks_.contains(recno_)) {
    auto e = make_error(kErrLocked, kSubNoLock, "write without a lock", display());
    e.can_default = true;
    fail(std::move(e));
  }
}

void Table::put_str(int i, std::string_view v) {
  if (eof_) return;
  require_write();
  const DbfField& f = field(i);
  uint8_t* p = buf_.data() + f.offset;
  size_t n = std::min<size_t>(v.size(), f.len);
  std::memcpy(p, v.data(), n);
  std::memset(p + n, ' ', f.len - n);
  dirty_ = true;
}

void Table::put_num(int i, double v) {
  if (eof_) return;
  require_write();
  const DbfField& f = field(i);
  // Formatted aside first: a number too wide leaves the record as it was.
  uint8_t small[32];
  std::string large;
  uint8_t* text = small;
  if (f.len > sizeof small) {
    large.assign(f.len, ' ');
    text = reinterpret_cast<uint8_t*>(large.data());
  }
  if (!codec::format_number(v, f.len, f.dec, text)) fail_too_wide(display(), f.name, f.type, f.len, f.dec, v);
  std::memcpy(buf_.data() + f.offset, text, f.len);
  dirty_ = true;
}

void Table::put_date(int i, Date v) { put_str(i, v.dbf()); }

void Table::put_bool(int i, bool v) { put_str(i, v ? "T" : "F"); }

// ---- Records ------------------------------------------------------------------

void Table::append_blank() {
  std::vector<uint8_t> blank(dbf_->record_len(), ' ');
  append_record(blank.data());
}

void Table::append_record(const uint8_t* bytes) {
  flush_record();
  refuse_if_read_only();
  refuse_if_index_damaged();
  std::vector<uint8_t> rec(bytes, bytes + dbf_->record_len());
  rec[0] = kDbfLive;
  uint32_t r;
  if (trusted()) {
    r = dbf_->append(rec.data());
  } else {
    auto refused = [&](const char* why) {
      auto e = make_error(kErrAppendLock, kSubAppendLock, why, display());
      e.can_retry = true;
      e.can_default = true;
      fail(std::move(e));
    };
    if (!dbf_->lock_header()) refused("append lock held by another station");
    struct Release {
      DbfFile* d;
      ~Release() { d->unlock_header(); }
    } release{dbf_.get()};
    check_named();
    dbf_->refresh_count();
    r = dbf_->count() + 1;
    // The new record's lock lies in the whole-table range: refused while
    // another station holds the table.
    if (!dbf_->lock_record(r)) refused("table locked by another station");
    try {
      dbf_->append(rec.data());
    } catch (const TableFault&) {
      dbf_->unlock_record(r);
      throw;
    }
    for (uint32_t other : rlocks_) dbf_->unlock_record(other);
    rlocks_.clear();
    rlocks_.insert(r);
  }
  recno_ = r;
  buf_ = rec;
  orig_ = rec;
  eof_ = bof_ = false;
  dirty_ = true;
  appended_ = true;
  // Others see the new record in the indexes at once; alone, the entry
  // waits for the record's final key.
  if (!trusted()) flush_record();
}

void Table::delete_record() {
  if (eof_) return;
  require_write();
  buf_[0] = kDbfDeleted;
  dirty_ = true;
}

void Table::recall() {
  if (eof_) return;
  require_write();
  buf_[0] = kDbfLive;
  dirty_ = true;
}

void Table::refuse_if_index_damaged() {
  // The record would be written and its entries not: the table would then
  // disagree with its index.
  for (auto& ix : indexes_)
    if (ix.ntx->damaged()) ix.ntx->corrupt("no changes are written");
}

void Table::flush_record() {
  if (!dirty_ || eof_) return;
  refuse_if_index_damaged();
  dbf_->write(recno_, buf_.data());
  update_indexes(appended_ ? nullptr : &orig_, buf_, recno_);
  orig_ = buf_;
  dirty_ = false;
  appended_ = false;
}

void Table::flush_all() {
  // Held-back changes go to the files the names lead to, or nowhere: the
  // table may be open exclusive, or locked since before a replacement.
  if (has_pending_changes()) check_named();
  flush_record();
  // Records held back stay so while an index is found damaged: written,
  // the table would disagree with its indexes.
  if (dbf_->has_changes()) refuse_if_index_damaged();
  dbf_->flush();
  for (auto& ix : indexes_) ix.ntx->flush();
}

void Table::commit() {
  flush_all();
  dbf_->sync();
  for (auto& ix : indexes_) ix.ntx->sync();
}

void Table::trim() {
  dbf_->trim();
  for (auto& ix : indexes_) ix.ntx->trim();
}

void Table::discard_changes() {
  dbf_->discard();
  for (auto& ix : indexes_) ix.ntx->discard();
  dirty_ = false;
  appended_ = false;
  buf_ = orig_;
  if (!eof_ && recno_ > dbf_->count()) set_eof();
}

// Pack, zap and a replacement of the contents need the table to themselves;
// its indexes are written anew after them.
void Table::rewrite(const char* what, const std::function<void()>& change) {
  if (!exclusive_) {
    auto e = make_error(kErrExclusive, kSubExclusive, what, display());
    e.can_default = true;
    fail(std::move(e));
  }
  // New contents over a read-only table would undo its protection.
  refuse_if_read_only();
  check_named();
  refuse_if_index_damaged();
  flush_all();
  change();
  rebuild_indexes();
  go_top();
}

void Table::pack() {
  rewrite("pack needs exclusive use", [&] { dbf_->pack(); });
}

void Table::zap() {
  rewrite("zap needs exclusive use", [&] { dbf_->zap(); });
}

void Table::replace_with(const std::string& display, const std::string& path) {
  rewrite("replacing the contents needs exclusive use", [&] { dbf_->replace_with(display, path); });
}

bool Table::make_exclusive() {
  if (exclusive_) return true;
  flush_all();
  // Every file of the table or none: a refusal gives back what was taken.
  std::vector<io::File*> files{&dbf_->file()};
  for (auto& ix : indexes_) files.push_back(&ix.ntx->file());
  for (size_t i = 0; i < files.size(); ++i) {
    if (locks::hold_open(*files[i], true) == 0) continue;
    for (size_t k = 0; k < i; ++k) locks::hold_open(*files[k], false);
    return false;
  }
  exclusive_ = true;
  for (auto& ix : indexes_) ix.ntx->set_shared(false);
  if (!flocked_) on_trusted();
  dbf_->set_trusted(true);
  return true;
}

// ---- Locks --------------------------------------------------------------------

void Table::on_trusted() {
  dbf_->refresh_count();
  dbf_->set_trusted(true);
  for (auto& ix : indexes_) ix.ntx->refresh();
  // The current record as the holder of the lock left it.
  if (!eof_ && !dirty_ && recno_ >= 1 && recno_ <= dbf_->count()) load(recno_);
}

bool Table::flock() {
  if (exclusive_ || flocked_) return true;
  if (!dbf_->lock_table()) return false;
  // Once per lock, a stat of each file's name: what this run reads and
  // writes under the lock must be the table others see. A lock on a file
  // nobody else sees is no lock, and goes with the error.
  try {
    check_named();
  } catch (const TableFault&) {
    dbf_->unlock_all();
    rlocks_.clear();
    throw;
  }
  flocked_ = true;
  rlocks_.clear();  // the whole-table lock covers them
  on_trusted();
  return true;
}

bool Table::rlock() {
  if (exclusive_ || flocked_) return true;
  if (eof_) return false;
  if (rlocks_.contains(recno_)) return true;
  if (!dbf_->lock_record(recno_)) return false;
  try {
    check_named();
  } catch (const TableFault&) {
    dbf_->unlock_record(recno_);
    throw;
  }
  rlocks_.insert(recno_);
  dbf_->refresh_count();
  if (!dirty_) load(recno_);
  return true;
}

void Table::unlock() {
  if (exclusive_) return;
  flush_all();
  if (flocked_ || !rlocks_.empty()) dbf_->unlock_all();
  flocked_ = false;
  rlocks_.clear();
  dbf_->set_trusted(false);
}

}  // namespace rt::db
