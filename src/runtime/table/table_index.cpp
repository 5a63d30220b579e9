// The index side of a table: building, opening, seeking, and keeping every
// open index in step with the records.
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "runtime/table/key_compare.h"
#include "runtime/table/key_sort.h"
#include "runtime/table/locks.h"
#include "runtime/table/parallel.h"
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
    if (old_rec && !n.remove(key_b_.data(), recno)) n.corrupt("record without its entry");
    n.insert(key_a_.data(), recno);
    if (!alone) n.flush();
  }
}

namespace {

// The memory of one index's build, straight from the system so that it goes
// back to it at once: heap blocks this large would stay in the process.
class BuildMemory {
 public:
  explicit BuildMemory(size_t bytes) : bytes_(std::max<size_t>(1, bytes)) {
    // The pages come as the threads that take the keys out first write
    // them, each thread's share on its own core.
    void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    mem_ = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
  }
  ~BuildMemory() {
    if (mem_) ::munmap(mem_, bytes_);
  }
  BuildMemory(const BuildMemory&) = delete;
  BuildMemory& operator=(const BuildMemory&) = delete;
  uint8_t* data() const { return mem_; }

 private:
  size_t bytes_;
  uint8_t* mem_;
};

// Below this many records a second thread costs more than it saves.
constexpr uint32_t kParallelRecords = 20000;

}  // namespace

void Table::build_indexes(std::vector<IndexBuild>& builds) {
  const uint32_t count = dbf_->count();
  struct Work {
    IndexBuild* build;
    uint8_t prefix[kNtxMaxKeySize];
    SplitKeys keys;
    std::unique_ptr<BuildMemory> mem;
    KeyRef* items = nullptr;
    bool prefix_differs = false;
  };
  std::vector<Work> work;
  work.reserve(builds.size());  // the prefixes are pointed to
  for (auto& b : builds) {
    if (b.fault) continue;
    work.emplace_back();
    work.back().build = &b;
    work.back().keys.key_size = b.key->size();
    work.back().keys.prefix = work.back().prefix;
  }
  if (work.empty()) return;

  // The memory of a build with its prefix chosen; false (and the fault
  // noted) when the system has none to give.
  auto reserve = [count](Work& w) {
    const size_t items_bytes = (static_cast<size_t>(count) * sizeof(KeyRef) + 63) & ~size_t{63};
    w.mem = std::make_unique<BuildMemory>(items_bytes + static_cast<size_t>(count) * w.keys.tail_width());
    if (!w.mem->data()) {
      try {
        fail_write(*w.build->display, errno, "no memory to build the index");
      } catch (const TableFault& f) {
        w.build->fault = f;
      }
      return false;
    }
    w.items = reinterpret_cast<KeyRef*>(w.mem->data());
    w.keys.tails = w.mem->data() + items_bytes;
    return true;
  };
  // One pass over the records gives every index its keys; a large table
  // is read in parts side by side.
  const unsigned parts = count >= kParallelRecords ? build_threads() : 1;
  auto extract = [&](std::vector<Work*>& ws) {
    std::vector<std::optional<TableFault>> faults(parts);
    std::vector<std::vector<char>> differs(parts, std::vector<char>(ws.size()));
    run_parallel(parts, [&](unsigned part) {
      const uint32_t from = static_cast<uint32_t>(static_cast<uint64_t>(count) * part / parts) + 1;
      const uint32_t to = static_cast<uint32_t>(static_cast<uint64_t>(count) * (part + 1) / parts);
      if (from > to) return;
      uint8_t key[kNtxMaxKeySize];
      try {
        dbf_->scan(from, to, [&](uint32_t r, const uint8_t* rec) {
          const size_t i = r - 1;
          for (size_t k = 0; k < ws.size(); ++k) {
            Work* w = ws[k];
            const SplitKeys& sk = w->keys;
            w->build->key->eval(rec, key);
            if (sk.prefix_size && compare_keys(key, sk.prefix, sk.prefix_size) != 0) differs[part][k] = 1;
            const uint8_t* rest = key + sk.prefix_size;
            w->items[i] = {key_head(rest, sk.key_size - sk.prefix_size), static_cast<uint32_t>(i)};
            const size_t tw = sk.tail_width();
            if (tw) std::memcpy(const_cast<uint8_t*>(sk.tails) + i * tw, rest + 8, tw);
          }
        });
      } catch (const TableFault& f) {
        faults[part] = f;
      }
    });
    for (auto& f : faults)
      if (f) throw *f;
    for (auto& d : differs)
      for (size_t k = 0; k < ws.size(); ++k)
        if (d[k]) ws[k]->prefix_differs = true;
  };
  std::vector<Work*> ready;
  try {
    // Changes held back reach the file first, once, before the parts of
    // the table are read side by side.
    if (dbf_->trusted()) dbf_->flush();
    // The bytes that the first and the last key share are taken for those
    // that every key shares, and checked on the way; a table where they are
    // not is read once more for that index.
    if (count >= 2) {
      std::vector<uint8_t> first(dbf_->record_len()), last(dbf_->record_len());
      dbf_->scan(1, 1, [&](uint32_t, const uint8_t* rec) { std::memcpy(first.data(), rec, first.size()); });
      dbf_->scan(count, count, [&](uint32_t, const uint8_t* rec) { std::memcpy(last.data(), rec, last.size()); });
      uint8_t key[kNtxMaxKeySize];
      for (auto& w : work) {
        const size_t ks = w.keys.key_size;
        if (ks <= 8) continue;
        w.build->key->eval(first.data(), w.prefix);
        w.build->key->eval(last.data(), key);
        size_t cp = 0;
        while (cp < ks - 8 && w.prefix[cp] == key[cp]) ++cp;
        w.keys.prefix_size = cp;
      }
    }
    for (auto& w : work)
      if (reserve(w)) ready.push_back(&w);
    if (ready.empty()) return;
    if (count > 0) extract(ready);
    std::vector<Work*> again;
    for (Work* w : ready)
      if (w->prefix_differs) {
        w->keys.prefix_size = 0;
        w->mem.reset();
        if (reserve(*w)) again.push_back(w);
      }
    if (!again.empty()) {
      extract(again);
      ready.erase(std::remove_if(ready.begin(), ready.end(), [](Work* w) { return w->build->fault.has_value(); }),
                  ready.end());
    }
  } catch (const TableFault& f) {
    for (auto& w : work)
      if (!w.build->fault) w.build->fault = f;
    return;
  }
  if (ready.empty()) return;

  // Each index sorts and writes on threads of its own.
  const unsigned per_sort = std::max(1u, build_threads() / static_cast<unsigned>(ready.size()));
  auto sort_and_write = [&](Work& w) {
    try {
      sort_key_refs(w.items, count, w.keys, count >= kParallelRecords ? per_sort : 1);
      NtxHeader h;
      h.version = w.build->version;
      h.key_size = static_cast<uint16_t>(w.keys.key_size);
      h.key_dec = static_cast<uint16_t>(w.build->key->decimals());
      h.expression = w.build->key->text();
      NtxFile::write_new(*w.build->file, *w.build->display, h, w.items, w.keys, count);
    } catch (const TableFault& f) {
      w.build->fault = f;
    }
    w.mem.reset();
  };
  if (count < kParallelRecords) {
    for (Work* w : ready) sort_and_write(*w);
  } else {
    run_parallel(static_cast<unsigned>(ready.size()), [&](unsigned k) { sort_and_write(*ready[k]); });
    // What the sorts took from the heap goes back to the system.
    malloc_trim(0);
  }
}

std::unique_ptr<io::File> Table::open_for_build(const std::string& display, const std::string& path,
                                                uint16_t* version) {
  int err = 0;
  auto file = io::open_file(path, true, false, &err);
  if (!file)
    fail_create(display, err,
                refused_for_permission(err) ? "index file cannot be created: read-only (somente leitura)"
                                            : "index file cannot be created");
  // Another station reading this index would be left with a stale file.
  int rc = locks::hold_open(*file, true);
  if (rc == EAGAIN) fail_create(display, EACCES, "index file in use by another station");
  if (rc != 0) fail_create(display, rc, "index file cannot be locked");
  if (!file->writable()) fail_create(display, file->write_refusal(), "index file is read-only (somente leitura)");
  // Carry the version counter on, so that nobody mistakes the new file's
  // pages for ones cached from the old.
  *version = 1;
  uint8_t head[4];
  size_t got = 0;
  if (file->read_at(head, sizeof head, 0, &got) == 0 && got == sizeof head &&
      (get_u16(head) == kNtxSignature || get_u16(head) == kNtxSignatureAlt))
    *version = static_cast<uint16_t>(get_u16(head + 2) + 1);
  return file;
}

static KeyExpr compile_key(std::string_view expression, const std::vector<DbfField>& fields,
                           const std::string& display) {
  KeyExpr key;
  std::string why = KeyExpr::compile(expression, fields, &key);
  if (!why.empty()) {
    auto e = make_error(kErrBadKey, kSubBadKey, why, display);
    e.can_default = true;
    fail(std::move(e));
  }
  return key;
}

void Table::index_on(std::string_view expression, const std::string& display, const std::string& path) {
  auto faults = index_files({IndexToBuild{std::string(expression), display, path}});
  if (faults[0]) throw *faults[0];
}

std::vector<std::optional<TableFault>> Table::index_files(const std::vector<IndexToBuild>& wanted) {
  struct Pending {
    KeyExpr key;
    std::unique_ptr<io::File> file;
  };
  std::vector<Pending> pending(wanted.size());
  std::vector<IndexBuild> builds(wanted.size());
  // A key that cannot be evaluated leaves the open indexes as they were.
  bool any = false;
  for (size_t i = 0; i < wanted.size(); ++i) {
    builds[i].display = &wanted[i].display;
    try {
      pending[i].key = compile_key(wanted[i].expression, dbf_->fields(), wanted[i].display);
      builds[i].key = &pending[i].key;
      any = true;
    } catch (const TableFault& f) {
      builds[i].fault = f;
    }
  }
  if (any) close_indexes();
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (builds[i].fault) continue;
    try {
      pending[i].file = open_for_build(wanted[i].display, wanted[i].path, &builds[i].version);
      builds[i].file = pending[i].file.get();
    } catch (const TableFault& f) {
      builds[i].fault = f;
    }
  }
  build_indexes(builds);
  std::vector<std::optional<TableFault>> faults(wanted.size());
  for (size_t i = 0; i < wanted.size(); ++i) {
    if (builds[i].fault) {
      faults[i] = std::move(builds[i].fault);
      continue;
    }
    Index ix;
    ix.key = std::move(pending[i].key);
    locks::hold_open(*pending[i].file, exclusive_);
    try {
      ix.ntx = NtxFile::attach(std::move(pending[i].file), wanted[i].display, wanted[i].path);
    } catch (const TableFault& f) {
      faults[i] = f;
      continue;
    }
    ix.ntx->set_shared(!exclusive_);
    indexes_.push_back(std::move(ix));
  }
  if (!indexes_.empty()) {
    order_ = 1;
    go_top();
  }
  return faults;
}

void Table::add_index(const std::string& display, const std::string& path, std::string_view expected) {
  flush_all();
  Index ix;
  ix.ntx = NtxFile::open(display, path, exclusive_);
  std::string why = KeyExpr::compile(ix.ntx->header().expression, dbf_->fields(), &ix.key);
  if (!why.empty()) ix.ntx->corrupt("key does not fit the table: " + why);
  if (ix.key.size() != ix.ntx->key_size()) ix.ntx->corrupt("key size does not fit the table");
  // Keys of other fields of the same size read as well formed; every
  // seek through them would miss.
  if (!expected.empty() && !ix.key.same_as(compile_key(expected, dbf_->fields(), display)))
    ix.ntx->corrupt("key expression other than the one expected");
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
  // Every open index in one pass; the first failure (in the indexes' order)
  // is reported once the others are rebuilt.
  std::vector<IndexBuild> builds;
  std::optional<TableFault> refused;
  for (auto& ix : indexes_) {
    NtxFile& n = *ix.ntx;
    io::File& file = n.file();
    int rc = locks::hold_open(file, true);
    try {
      if (rc == EAGAIN) fail_create(n.display(), EACCES, "index file in use by another station");
      if (rc != 0) fail_create(n.display(), rc, "index file cannot be locked");
    } catch (const TableFault& f) {
      refused = f;
      break;
    }
    builds.push_back({&ix.key, &file, &n.display(), static_cast<uint16_t>(n.header().version + 1), std::nullopt});
  }
  build_indexes(builds);
  std::optional<TableFault> first;
  for (size_t i = 0; i < builds.size(); ++i) {
    if (builds[i].fault) {
      if (!first) first = builds[i].fault;
      continue;
    }
    NtxFile& n = *indexes_[i].ntx;
    locks::hold_open(n.file(), exclusive_);
    try {
      n.reload();
    } catch (const TableFault& f) {
      if (!first) first = f;
    }
  }
  if (first) throw *first;
  if (refused) throw *refused;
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
  walk_ends();
  found_ = false;
  bof_ = false;
  Index& ix = indexes_[order_ - 1];
  NtxFile& n = *ix.ntx;
  if (len > n.key_size()) len = n.key_size();
  bool ok = n.seek_prefix(reinterpret_cast<const uint8_t*>(key.data()), len);
  for (; ok; ok = n.next())
    if (load_entry(ix)) break;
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
