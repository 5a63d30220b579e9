// The index side of a table: building, opening, seeking, and keeping every
// open index in step with the records.
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/system/busy.h"
#include "runtime/table/key_sort.h"
#include "runtime/table/locks.h"
#include "runtime/table/table.h"
#include "runtime/table/table_error.h"

namespace rt::db {

Table::IndexReadGuard::IndexReadGuard(Table& t) {
  if (t.trusted() || t.order_ == 0) return;
  NtxFile* ntx = t.indexes_[t.order_ - 1].ntx.get();
  ntx->lock(false);
  try {
    ntx->refresh();
  } catch (const TableFault&) {
    ntx->unlock();
    throw;
  }
  ntx_ = ntx;
}

Table::IndexReadGuard::~IndexReadGuard() {
  if (ntx_) ntx_->unlock();
}

void Table::position_cursor(Index& ix) {
  NtxFile& n = *ix.ntx;
  if (n.positioned() && n.cursor_generation() == n.generation() && n.rec() == recno_) return;
  key_a_.resize(ix.key.size());
  ix.key.eval(buf_.data(), key_a_.data());
  n.seek_entry(key_a_.data(), recno_);
}

void Table::update_indexes(const std::vector<uint8_t>* old_rec, const std::vector<uint8_t>& new_rec, uint32_t recno) {
  for (auto& ix : indexes_) {
    key_a_.resize(ix.key.size());
    ix.key.eval(new_rec.data(), key_a_.data());
    if (old_rec) {
      key_b_.resize(ix.key.size());
      ix.key.eval(old_rec->data(), key_b_.data());
      if (key_a_ == key_b_) continue;
    }
    NtxFile& n = *ix.ntx;
    bool alone = trusted();
    if (!alone) {
      n.lock(true);
    }
    struct Release {
      NtxFile* n;
      bool on;
      ~Release() {
        if (on) n->unlock();
      }
    } release{&n, !alone};
    if (!alone) n.refresh();
    if (old_rec) n.remove(key_b_.data(), recno);
    n.insert(key_a_.data(), recno);
    if (!alone) n.flush();
  }
}

void Table::build_index(Index& ix, io::File& file, const std::string& display, uint16_t version) {
  const uint32_t ks = ix.key.size();
  const size_t stride = ks + 4;
  const uint32_t count = dbf_->count();
  // The entries straight from the system, so that they go back to it at
  // once: a heap block this large would stay in the process after the build.
  const size_t bytes = std::max<size_t>(1, static_cast<size_t>(count) * stride);
  void* mem = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) fail_write(display, errno, "no memory to build the index");
  struct Unmap {
    void* p;
    size_t n;
    ~Unmap() { ::munmap(p, n); }
  } unmap{mem, bytes};
  uint8_t* entries = static_cast<uint8_t*>(mem);
  if (count > 0) {
    dbf_->scan(1, count, [&](uint32_t r, const uint8_t* rec) {
      uint8_t* e = entries + static_cast<size_t>(r - 1) * stride;
      ix.key.eval(rec, e);
      e[ks] = static_cast<uint8_t>(r >> 24);
      e[ks + 1] = static_cast<uint8_t>(r >> 16);
      e[ks + 2] = static_cast<uint8_t>(r >> 8);
      e[ks + 3] = static_cast<uint8_t>(r);
    });
  }
  sort_records(entries, count, stride);
  rt::busy();
  NtxHeader h;
  h.version = version;
  h.key_size = static_cast<uint16_t>(ks);
  h.key_dec = static_cast<uint16_t>(ix.key.decimals());
  h.expression = ix.key.text();
  NtxFile::write_new(file, display, h, entries, count);
}

void Table::index_on(std::string_view expression, const std::string& display, const std::string& path) {
  Index ix;
  std::string why = KeyExpr::compile(expression, dbf_->fields(), &ix.key);
  if (!why.empty()) {
    auto e = make_error(kErrBadKey, kSubBadKey, why, display);
    e.can_default = true;
    fail(std::move(e));
  }
  close_indexes();
  int err = 0;
  auto file = io::open_file(path, true, false, &err);
  if (!file) fail_create(display, err, "index file cannot be created");
  // Another station reading this index would be left with a stale file.
  int rc = file->lock(locks::kOpenByte, 1, io::LockKind::Write);
  if (rc == EAGAIN) fail_create(display, EACCES, "index file in use by another station");
  if (rc != 0) fail_create(display, rc, "index file cannot be locked");
  if (!file->writable()) fail_create(display, EACCES, "index file is read only");
  // Carry the version counter on, so that nobody mistakes the new file's
  // pages for ones cached from the old.
  uint16_t version = 1;
  uint8_t head[4];
  size_t got = 0;
  if (file->read_at(head, sizeof head, 0, &got) == 0 && got == sizeof head &&
      (get_u16(head) == kNtxSignature || get_u16(head) == kNtxSignatureAlt))
    version = static_cast<uint16_t>(get_u16(head + 2) + 1);
  build_index(ix, *file, display, version);
  file->lock(locks::kOpenByte, 1, io::LockKind::Read);
  ix.ntx = NtxFile::attach(std::move(file), display);
  ix.ntx->set_shared(!exclusive_);
  indexes_.push_back(std::move(ix));
  order_ = 1;
  go_top();
}

void Table::add_index(const std::string& display, const std::string& path) {
  flush_all();
  Index ix;
  ix.ntx = NtxFile::open(display, path);
  std::string why = KeyExpr::compile(ix.ntx->header().expression, dbf_->fields(), &ix.key);
  if (!why.empty()) fail_corrupt(display, "index does not fit the table: " + why);
  if (ix.key.size() != ix.ntx->key_size()) fail_corrupt(display, "index key size does not fit the table");
  ix.ntx->set_shared(!exclusive_);
  indexes_.push_back(std::move(ix));
  if (order_ == 0) order_ = 1;
}

void Table::close_indexes() {
  flush_all();
  indexes_.clear();
  order_ = 0;
}

void Table::rebuild_indexes() {
  for (auto& ix : indexes_) {
    NtxFile& n = *ix.ntx;
    io::File& file = n.file();
    int rc = file.lock(locks::kOpenByte, 1, io::LockKind::Write);
    if (rc == EAGAIN) fail_create(n.display(), EACCES, "index file in use by another station");
    if (rc != 0) fail_create(n.display(), rc, "index file cannot be locked");
    build_index(ix, file, n.display(), static_cast<uint16_t>(n.header().version + 1));
    file.lock(locks::kOpenByte, 1, io::LockKind::Read);
    n.reload();
  }
}

void Table::set_order(int n) {
  if (n < 0 || n > static_cast<int>(indexes_.size())) {
    auto e = make_error(kErrNoOrder, kSubNoOrder, "no index with that order", display());
    e.can_default = true;
    fail(std::move(e));
  }
  flush_record();
  order_ = n;
}

std::string Table::index_key(int n) const {
  if (n == 0) n = order_;
  if (n < 1 || n > static_cast<int>(indexes_.size())) return "";
  return indexes_[n - 1].key.text();
}

bool Table::seek_key(std::string_view key, size_t len, bool soft) {
  found_ = false;
  bof_ = false;
  Index& ix = indexes_[order_ - 1];
  NtxFile& n = *ix.ntx;
  if (len > n.key_size()) len = n.key_size();
  bool ok = n.seek_prefix(reinterpret_cast<const uint8_t*>(key.data()), len);
  for (; ok; ok = n.next()) {
    uint32_t r = n.rec();
    if (r == 0) continue;
    if (r > dbf_->count()) refresh_if_untrusted();
    if (r > dbf_->count()) continue;
    load(r);
    if (visible()) break;
  }
  if (ok && std::memcmp(n.key(), key.data(), len) == 0) {
    found_ = true;
    return true;
  }
  if (!ok || !soft) set_eof();
  return false;
}

static void no_order(const std::string& display) {
  auto e = make_error(kErrNoOrder, kSubNoOrder, "seek without a controlling index", display);
  e.can_default = true;
  fail(std::move(e));
}

bool Table::seek(std::string_view key, bool soft) {
  begin_move();
  if (order_ == 0) no_order(display());
  refresh_if_untrusted();
  IndexReadGuard guard(*this);
  return seek_key(key, key.size(), soft);
}

bool Table::seek_number(double key, bool soft) {
  begin_move();
  if (order_ == 0) no_order(display());
  refresh_if_untrusted();
  IndexReadGuard guard(*this);
  std::string k = indexes_[order_ - 1].key.number_key(key);
  return seek_key(k, k.size(), soft);
}

}  // namespace rt::db
