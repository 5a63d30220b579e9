// One open NTX index file: its page cache, a cursor, and the B-tree changes.
//
// The cache is trusted while the table is locked whole or open exclusive;
// otherwise every operation first takes the index lock for reading and
// compares the header's version counter, which every writer bumps, so that
// pages another station changed are read again. Changes stay in the cache
// until flush(), which writes them under the index lock and bumps the
// counter once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/table/file_io.h"
#include "runtime/table/key_sort.h"
#include "runtime/table/ntx_layout.h"
#include "runtime/table/ntx_page.h"
#include "runtime/table/ntx_search.h"
#include "runtime/table/page_cache.h"

namespace rt::db {

// The record numbers of a run of equal keys met so far. A walk through a
// sound tree meets each entry once; one met twice means a page that two
// parents share, and a run of equal keys gives no key order to tell it by.
class EqualRun {
 public:
  void clear() {
    few_.clear();
    many_.clear();
  }
  // False when rec was met already.
  bool add(uint32_t rec) {
    if (many_.empty()) {
      for (uint32_t r : few_)
        if (r == rec) return false;
      few_.push_back(rec);
      if (few_.size() < kFew) return true;
      many_.insert(few_.begin(), few_.end());
      return true;
    }
    return many_.insert(rec).second;
  }

 private:
  static constexpr size_t kFew = 32;
  std::vector<uint32_t> few_;
  std::unordered_set<uint32_t> many_;
};

class NtxFile {
 public:
  // Opens an existing index for use by one table: a shared open of the
  // file, refused while another station writes it anew, or an exclusive one
  // (for a table open exclusive), refused while anyone has it open. Throws
  // TableFault.
  static std::unique_ptr<NtxFile> open(const std::string& display, const std::string& path, bool exclusive = false);
  // An index over a file already open (the fuzz targets, the index builder);
  // path: the name it was opened by, when it has one.
  static std::unique_ptr<NtxFile> attach(std::unique_ptr<io::File> file, const std::string& display,
                                         const std::string& path = {});

  // Writes a new index file from sorted entries (key_size bytes of key, then
  // the record number as 4 big-endian bytes), replacing the file's contents.
  // The caller holds the file's open byte for writing. Throws TableFault.
  static void write_new(io::File& file, const std::string& display, const NtxHeader& tmpl, const uint8_t* entries,
                        size_t count);
  // The same from references sorted by sort_key_refs() and the keys' tails.
  static void write_new(io::File& file, const std::string& display, const NtxHeader& tmpl, const KeyRef* items,
                        const SplitKeys& keys, size_t count);

  ~NtxFile();

  const NtxHeader& header() const { return header_; }
  const std::string& display() const { return display_; }
  uint32_t key_size() const { return geo_.key_size; }
  io::File& file() { return *file_; }
  // Raises the error of a file replaced while open when the name it was
  // opened by leads to another file now (a stat of the name).
  void check_named();

  // Other opens of the file may exist (a shared table): changes are then
  // written under the index lock.
  void set_shared(bool shared) { shared_ = shared; }

  // Re-reads the header; drops the cached pages when another station
  // changed the file. Keeps them when this open has unwritten changes.
  void refresh();
  // The index lock, waited for briefly (writers hold it only while writing).
  void lock(bool for_write);
  void unlock();

  // Cursor. Every positioning answers whether it stands on an entry.
  bool first();
  bool last();
  bool next();
  bool prev();
  // The first entry whose first len bytes are >= key (len <= key size).
  bool seek_prefix(const uint8_t* key, size_t len);
  // The entry of this key and record; when there is none, the first entry
  // after the run of that key (false at the end).
  bool seek_entry(const uint8_t* key, uint32_t rec);
  // The record numbers of the current entry and of up to n - 1 after it,
  // the cursor left where it is. Damage ahead ends the list early (the
  // walk reports it when it gets there).
  void peek_records(size_t n, std::vector<uint32_t>* out);
  bool positioned() const { return !stack_.empty(); }
  const uint8_t* key() const { return cur_key_.data(); }
  uint32_t rec() const { return cur_rec_; }
  // Changes whenever the tree changes or the cache is dropped; a cursor
  // taken under another generation must be positioned again.
  uint64_t generation() const { return gen_; }
  uint64_t cursor_generation() const { return cursor_gen_; }

  void insert(const uint8_t* key, uint32_t rec);
  bool remove(const uint8_t* key, uint32_t rec);

  bool has_changes() const { return cache_.dirty_count() > 0 || header_dirty_; }
  // Writes the changes (taking the index lock when shared) and bumps the
  // version counter. Throws TableFault (write error).
  void flush();
  void sync();
  // Between operations: drops pages beyond the cache size, writing first
  // when too many are waiting.
  void trim();
  // Forgets unwritten changes (after a write failed and the program went on).
  void discard();
  // Forgets everything cached and reads the file afresh (it was rebuilt).
  void reload();
  bool damaged() const { return damaged_; }

  // Walks every entry, checking order and structure; answers the number of
  // entries. Throws TableFault on damage.
  uint64_t check_all();

  // Marks the file damaged (nothing is written into it any more) and raises
  // the damage error; for damage that the table finds (an entry naming a
  // record the table lacks).
  [[noreturn]] void corrupt(const std::string& why);

 private:
  NtxFile(std::unique_ptr<io::File> file, std::string display);
  void read_header();
  void load_header_page(uint8_t* buf);
  // A page of the tree (one already entered in this operation).
  const uint8_t* page(uint32_t off);
  // A page reached through a pointer: checked not to be a page given back
  // (one this open freed, or an empty page below the root).
  const uint8_t* enter(uint32_t off);
  // A page about to change; its search aid is dropped unless the caller
  // keeps it in step itself.
  uint8_t* page_mut(uint32_t off, bool keep_aid = false);
  // whole: the page is likely a leaf, where the search ends on an item:
  // all its lines are asked for at once.
  NtxSearch search(uint32_t off, bool whole = false);
  uint32_t alloc_page();
  void free_page(uint32_t off);

  struct Step {
    uint32_t off;
    int idx;
  };
  // The entries a page's keys lie between: the separators on either side
  // of it in the pages above (items: child, record, key); nullptr where the
  // tree has none. A key equal to a separator may stand on either side of
  // it, since equal keys come in any record order.
  struct Bounds {
    const uint8_t* low = nullptr;
    const uint8_t* high = nullptr;
  };
  // Both are damage: a page that a descent or a walk meets twice (a loop,
  // or a page that two parents share), and keys outside the bounds the
  // pages above give (a child pointer to the wrong page, a separator
  // changed): the separators a descent goes down between, the keys of the
  // leaf it ends on.
  void push(uint32_t off, int idx) { push_to(stack_, off, idx); }
  void push_to(std::vector<Step>& path, uint32_t off, int idx);
  void within(const NtxPage& p, const Bounds& b);
  void narrow(const NtxPage& p, int idx, Bounds* b);
  // From the root down to the leaf where a new entry of this key goes,
  // after every entry of an equal key, every page checked on the way.
  void descend_after(const uint8_t* key, std::vector<Step>& path);
  // From the root down to the first entry whose first len bytes are >= key;
  // path then stands on that entry (empty: none).
  void descend_before(const uint8_t* key, size_t len, std::vector<Step>& path);
  // The entry of (key, rec), scanning the run of equal keys: path stands on
  // it and the answer is true; otherwise path stands on the first entry
  // after the run (or is empty).
  bool find_entry(const uint8_t* key, uint32_t rec, std::vector<Step>& path);
  // An entry of (key, rec) just before where descend_after ended.
  bool entry_before(const std::vector<Step>& path, const uint8_t* key, uint32_t rec);
  // The bounds the pages above give the page at path[level].
  Bounds bounds_of(const std::vector<Step>& path, int level);
  void check_sibling(const std::vector<Step>& path, uint32_t off, const NtxPage& s, const NtxPage& p, const Bounds& b);
  void descend_leftmost(std::vector<Step>& path, uint32_t off);
  void descend_rightmost(std::vector<Step>& path, uint32_t off);
  // The in-order walk on a path that stands before item idx of its last
  // page: on to the entry there, or back to the one before it.
  bool advance(std::vector<Step>& path);
  bool retreat(std::vector<Step>& path);
  // From the entry a path stands on to the next one.
  bool step_on(std::vector<Step>& path);
  bool settle(bool forward);
  void set_current();

  void insert_at(std::vector<Step>& path, int level, int i, NtxItem item, uint32_t right_child);
  void rebalance(std::vector<Step>& path, int level);

  std::unique_ptr<io::File> file_;
  std::string display_;
  std::string path_;
  NtxHeader header_;
  NtxGeometry geo_;
  uint32_t half_ = 0;
  uint64_t end_ = 0;  // file end, pages allocated here included
  PageCache cache_;
  bool shared_ = true;
  bool header_dirty_ = false;
  bool damaged_ = false;
  bool locked_ = false;
  uint64_t gen_ = 1;
  uint64_t cursor_gen_ = 0;
  std::vector<Step> stack_;
  size_t levels_ = 0;  // of the tree, as the last seek found it
  std::vector<uint8_t> cur_key_;
  std::vector<uint8_t> prev_key_;
  uint32_t cur_rec_ = 0;
  bool have_prev_entry_ = false;
  // The records of the run of equal keys the cursor is in, and the way it
  // went through them: one met twice in a walk is an entry reached twice.
  EqualRun run_;
  bool run_forward_ = true;
  // The same for the scan of a run that looks for one record's entry.
  EqualRun scan_;
};

}  // namespace rt::db
