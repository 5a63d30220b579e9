#include "runtime/table/integrity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "runtime/table/dbf_layout.h"
#include "runtime/table/field_codec.h"
#include "runtime/table/key_compare.h"
#include "runtime/table/key_expr.h"
#include "runtime/table/ntx_layout.h"

namespace rt::db {
namespace {

constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();

// A file opened for reading only, its size taken at the open.
class ReadOnly {
 public:
  explicit ReadOnly(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      err_ = errno;
      return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      err_ = errno;
    } else if (!S_ISREG(st.st_mode)) {
      err_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else {
      size_ = static_cast<uint64_t>(st.st_size);
    }
  }
  ~ReadOnly() {
    if (fd_ >= 0) ::close(fd_);
  }
  ReadOnly(const ReadOnly&) = delete;
  ReadOnly& operator=(const ReadOnly&) = delete;

  bool opened() const { return err_ == 0; }
  uint64_t size() const { return size_; }

  // n bytes at off, inside the size the open found. False when a read
  // fails, or the file ended before them (another program cut it meanwhile).
  bool read(void* buf, size_t n, uint64_t off) {
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, p, n, static_cast<off_t>(off));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        err_ = errno;
        return false;
      }
      if (got == 0) {
        shrank_ = true;
        return false;
      }
      p += got;
      n -= static_cast<size_t>(got);
      off += static_cast<uint64_t>(got);
    }
    return true;
  }

  // Why the open or the last read failed.
  std::string why() const {
    if (shrank_) return "cannot be read: the file became shorter while it was read";
    return std::string(fd_ < 0 ? "cannot be opened: " : "cannot be read: ") + std::strerror(err_);
  }

 private:
  int fd_ = -1;
  int err_ = 0;
  bool shrank_ = false;
  uint64_t size_ = 0;
};

// One file's fault lines, the first kMaxFaultLines of them, kept until the
// report takes them in the order of the files.
class Faults {
 public:
  explicit Faults(std::string name) : name_(std::move(name)) {}

  void add(const std::string& where, const std::string& what) {
    if (++count_ > kMaxFaultLines) return;
    lines_.push_back(name_ + ": " + (where.empty() ? std::string() : where + ": ") + what);
  }
  void unreadable(const std::string& why) {
    unreadable_ = true;
    add("", why);
  }
  void report_to(IntegrityReport* report) {
    if (count_ > kMaxFaultLines)
      lines_.push_back(name_ + ": " + std::to_string(count_ - kMaxFaultLines) + " more faults");
    report->faults.insert(report->faults.end(), lines_.begin(), lines_.end());
    report->unreadable = report->unreadable || unreadable_;
    lines_.clear();
    count_ = 0;
  }

 private:
  std::string name_;
  std::vector<std::string> lines_;
  uint64_t count_ = 0;
  bool unreadable_ = false;
};

std::string page_at(uint64_t off) { return "page " + std::to_string(off); }
std::string record_at(uint64_t r) { return "record " + std::to_string(r); }

// Stored bytes in quotes, those that are not printable ASCII as \xNN.
std::string shown(const uint8_t* p, size_t n) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out + "\"";
}

// What the table's check leaves for the checks of its indexes.
struct TableFacts {
  bool layout = false;   // the fields are known: keys can be computed
  bool counted = false;  // the records are known: entries can be matched
  DbfHeader header;
  uint32_t records = 0;  // the records the file holds (the header's count, or fewer)
};

// One index file: its header, then its tree and free list, then the
// records its entries leave out.
class IndexCheck {
 public:
  explicit IndexCheck(const CheckedFile& f) : file_(f.path), faults_(name_of(f)) {}

  // Reads and checks the header; keys are compared when its expression
  // fits the table's fields.
  void read_header(const TableFacts& table);
  // The buffer for every record's key, filled by the table's scan (null
  // when keys are not compared).
  uint8_t* record_keys(uint32_t records) {
    if (!keyed_) return nullptr;
    keys_.assign(static_cast<size_t>(records) * header_.key_size, ' ');
    return keys_.data();
  }
  const KeyExpr* key() const { return keyed_ ? &key_ : nullptr; }
  // The table could not be read to its end: keys are not compared.
  void forget_keys() {
    keyed_ = false;
    keys_.clear();
  }
  // The tree, the free list, the pages neither holds, the records without
  // an entry.
  void check_pages(const TableFacts& table);
  void report_to(IntegrityReport* report) { faults_.report_to(report); }

 private:
  static std::string name_of(const CheckedFile& f) { return f.name.empty() ? f.path : f.name; }

  enum : uint8_t { kUnseen, kInTree, kFree };
  struct Level {
    uint8_t page[kNtxPageSize];
    uint32_t off = 0;
    int n = 0;
    int next = 0;  // the next item whose child is visited
    bool usable = false;
    const uint8_t* low = nullptr;  // keys of the pages above, bounding this page's keys
    const uint8_t* high = nullptr;
  };

  bool in_file(uint64_t off) const {
    return off >= kNtxPageSize && off % kNtxPageSize == 0 && off / kNtxPageSize < pages_;
  }
  uint32_t slot(const uint8_t* page, int i) const { return get_u16(page + 2 + 2 * ptrdiff_t{i}); }
  std::string parent_name(uint32_t parent) const { return parent == 0 ? "the header" : page_at(parent); }
  void walk_tree();
  // Reads and checks the page at off; false when it cannot be read.
  bool load(Level& l, uint32_t off, uint32_t parent, const uint8_t* low, const uint8_t* high);
  void entry(uint32_t off, uint32_t rec, const uint8_t* key);
  void walk_free_list();

  ReadOnly file_;
  Faults faults_;
  bool readable_ = true;
  uint64_t pages_ = 0;  // whole pages in the file, the header included
  NtxHeader header_;
  bool tree_known_ = false;  // the root can be walked
  bool free_known_ = false;  // the free list can be walked
  bool keyed_ = false;
  KeyExpr key_;
  std::vector<uint8_t> keys_;  // record r's key at (r - 1) x key size
  uint32_t records_ = 0;
  bool counted_ = false;
  std::vector<uint8_t> state_;     // of each page
  std::vector<uint32_t> parent_;   // the page that reached each tree page (0: the header)
  std::vector<uint32_t> entered_;  // the page of each record's entry (0: none yet)
};

void IndexCheck::read_header(const TableFacts& table) {
  if (!file_.opened()) {
    faults_.unreadable(file_.why());
    readable_ = false;
    return;
  }
  pages_ = file_.size() / kNtxPageSize;
  if (pages_ == 0) {
    faults_.add("header", "file shorter than its header page");
    return;
  }
  uint8_t head[kNtxPageSize];
  if (!file_.read(head, sizeof head, 0)) {
    faults_.unreadable(file_.why());
    readable_ = false;
    return;
  }
  const std::string why = parse_ntx_header(head, pages_ * kNtxPageSize, &header_);
  if (!why.empty()) {
    faults_.add("header", why);
    // A root or free page outside the file leaves the rest of the header
    // usable: the part that is inside is walked.
    if (!parse_ntx_header(head, kNoLimit, &header_).empty()) return;
  }
  tree_known_ = in_file(header_.root);
  free_known_ = header_.free_head == 0 || in_file(header_.free_head);
  if (!table.layout) return;
  const std::string expr =
      shown(reinterpret_cast<const uint8_t*>(header_.expression.data()), header_.expression.size());
  if (std::string bad = KeyExpr::compile(header_.expression, table.header.fields, &key_); !bad.empty()) {
    faults_.add("header", "key expression " + expr + ": " + bad);
  } else if (key_.size() != header_.key_size) {
    faults_.add("header", "key size " + std::to_string(header_.key_size) + ", but the key expression " + expr +
                              " makes keys of " + std::to_string(key_.size()) + " bytes");
  } else {
    keyed_ = true;
  }
}

void IndexCheck::check_pages(const TableFacts& table) {
  if (!readable_ || !tree_known_) return;
  counted_ = table.counted;
  records_ = table.records;
  if (counted_) entered_.assign(static_cast<size_t>(records_) + 1, 0);
  state_.assign(pages_, kUnseen);
  parent_.assign(pages_, 0);
  walk_tree();
  if (!readable_) return;
  if (free_known_) walk_free_list();
  if (!readable_) return;
  for (uint64_t p = 1; p < pages_; ++p)
    if (state_[p] == kUnseen) faults_.add(page_at(p * kNtxPageSize), "neither in the tree nor on the free list");
  if (!counted_) return;
  for (uint32_t r = 1; r <= records_; ++r) {
    if (entered_[r] != 0) continue;
    std::string what = "no entry";
    if (keyed_)
      what += " (key " + shown(keys_.data() + static_cast<size_t>(r - 1) * header_.key_size, header_.key_size) + ")";
    faults_.add(record_at(r), what);
  }
}

void IndexCheck::walk_tree() {
  // Depth first, one level of this stack per page on the path from the
  // root: a page's keys stay in its level while the pages below it are
  // checked against them.
  std::vector<Level> levels(kNtxMaxDepth);
  if (!load(levels[0], header_.root, 0, nullptr, nullptr)) return;
  int depth = 0;
  while (depth >= 0) {
    Level& l = levels[depth];
    if (!l.usable || l.next > l.n) {
      --depth;
      continue;
    }
    const int i = l.next++;
    const uint32_t child = get_u32(l.page + slot(l.page, i));
    if (child == 0) continue;
    if (!in_file(child)) {
      faults_.add(page_at(l.off), "child pointer " + std::to_string(child) + " outside the file");
      continue;
    }
    const uint64_t c = child / kNtxPageSize;
    if (state_[c] == kInTree) {
      faults_.add(page_at(child),
                  "reached twice: first from " + parent_name(parent_[c]) + ", again from " + page_at(l.off));
      continue;
    }
    if (depth + 1 >= kNtxMaxDepth) {
      faults_.add(page_at(l.off), "tree deeper than " + std::to_string(kNtxMaxDepth) + " pages");
      continue;
    }
    const uint8_t* low = i > 0 ? l.page + slot(l.page, i - 1) + 8 : l.low;
    const uint8_t* high = i < l.n ? l.page + slot(l.page, i) + 8 : l.high;
    if (!load(levels[depth + 1], child, l.off, low, high)) return;
    ++depth;
  }
}

bool IndexCheck::load(Level& l, uint32_t off, uint32_t parent, const uint8_t* low, const uint8_t* high) {
  l.off = off;
  l.next = 0;
  l.usable = false;
  l.low = low;
  l.high = high;
  state_[off / kNtxPageSize] = kInTree;
  parent_[off / kNtxPageSize] = parent;
  if (!file_.read(l.page, kNtxPageSize, off)) {
    faults_.unreadable(file_.why());
    readable_ = false;
    return false;
  }
  const uint8_t* p = l.page;
  const std::string at = page_at(off);
  const int n = get_u16(p);
  if (n > header_.max_items) {
    faults_.add(at, std::to_string(n) + " keys, more than the maximum of " + std::to_string(header_.max_items));
    return true;
  }
  // The offset table: n + 1 distinct item slots.
  const uint32_t base = 2 + 2 * (header_.max_items + 1u);
  const uint32_t item = header_.item_size;
  bool used[256] = {};
  for (int i = 0; i <= n; ++i) {
    const uint32_t o = slot(p, i);
    if (o < base || (o - base) % item != 0 || (o - base) / item > header_.max_items || used[(o - base) / item]) {
      faults_.add(at, "item offset " + std::to_string(o) + " out of place");
      return true;
    }
    used[(o - base) / item] = true;
  }
  l.n = n;
  l.usable = true;
  if (n == 0 && off != header_.root) faults_.add(at, "empty page inside the tree");
  const uint32_t ks = header_.key_size;
  auto key = [&](int i) { return p + slot(p, i) + 8; };
  const bool inner = get_u32(p + slot(p, 0)) != 0;
  for (int i = 1; i <= n; ++i)
    if ((get_u32(p + slot(p, i)) != 0) != inner) {
      faults_.add(at, "page mixes leaf and inner items");
      break;
    }
  for (int i = 1; i < n; ++i)
    if (compare_keys(key(i - 1), key(i), ks) > 0) {
      faults_.add(
          at, "keys out of order on the page (key " + std::to_string(i + 1) + " below key " + std::to_string(i) + ")");
      break;
    }
  // A key equal to a separator may stand on either side of it.
  for (int i = 0; i < n; ++i)
    if ((low && compare_keys(key(i), low, ks) < 0) || (high && compare_keys(key(i), high, ks) > 0)) {
      faults_.add(at, "keys outside the bounds of its parent " + page_at(parent) + " (key " + std::to_string(i + 1) +
                          " " + shown(key(i), ks) + ")");
      break;
    }
  for (int i = 0; i < n; ++i) entry(off, get_u32(p + slot(p, i) + 4), key(i));
  return true;
}

void IndexCheck::entry(uint32_t off, uint32_t rec, const uint8_t* key) {
  if (!counted_) return;
  const std::string at = page_at(off);
  if (rec == 0 || rec > records_) {
    faults_.add(at, "entry for record " + std::to_string(rec) + ", which the table lacks (it holds " +
                        std::to_string(records_) + " records)");
    return;
  }
  if (entered_[rec] != 0) {
    faults_.add(at,
                "a second entry for record " + std::to_string(rec) + " (the first on " + page_at(entered_[rec]) + ")");
    return;
  }
  entered_[rec] = off;
  if (!keyed_) return;
  const uint32_t ks = header_.key_size;
  const uint8_t* own = keys_.data() + static_cast<size_t>(rec - 1) * ks;
  if (!same_bytes(key, own, ks))
    faults_.add(at, "entry for record " + std::to_string(rec) + " holds the key " + shown(key, ks) +
                        ", its record's key is " + shown(own, ks));
}

void IndexCheck::walk_free_list() {
  // The host runtime's chain: a free page has no keys, and the child
  // pointer of the item its offset-table slot 0 points to links the next.
  const uint32_t base = 2 + 2 * (header_.max_items + 1u);
  std::string from = "header";
  uint8_t page[kNtxPageSize];
  for (uint64_t f = header_.free_head, steps = 0; f != 0; ++steps) {
    if (steps >= pages_) {
      faults_.add(from, "free list longer than the file");
      return;
    }
    if (!in_file(f)) {
      faults_.add(from, "free list link " + std::to_string(f) + " outside the file");
      return;
    }
    const std::string at = page_at(f);
    const uint64_t p = f / kNtxPageSize;
    if (state_[p] == kInTree) {
      faults_.add(at, "on the free list and in the tree");
      return;
    }
    if (state_[p] == kFree) {
      faults_.add(at, "on the free list twice");
      return;
    }
    state_[p] = kFree;
    if (!file_.read(page, sizeof page, f)) {
      faults_.unreadable(file_.why());
      readable_ = false;
      return;
    }
    if (const int n = get_u16(page); n != 0) {
      faults_.add(at, "on the free list with " + std::to_string(n) + " keys");
      return;
    }
    const uint32_t link = slot(page, 0);
    if (link < base || (link - base) % header_.item_size != 0 ||
        (link - base) / header_.item_size > header_.max_items) {
      faults_.add(at, "free page without its link (item offset " + std::to_string(link) + ")");
      return;
    }
    f = get_u32(page + link);
    from = at;
  }
}

// The table's header and records; the keys of the indexes that compare
// them, computed on the way.
void check_table(ReadOnly& file, Faults& faults, std::vector<std::unique_ptr<IndexCheck>>& indexes, TableFacts* t) {
  if (!file.opened()) {
    faults.unreadable(file.why());
    return;
  }
  const uint64_t size = file.size();
  std::vector<uint8_t> head(std::min<uint64_t>(size, 65535));
  if (!file.read(head.data(), head.size(), 0)) {
    faults.unreadable(file.why());
    return;
  }
  DbfHeader& h = t->header;
  if (std::string why = parse_dbf_header(head.data(), head.size(), size, &h); why.empty()) {
    t->records = h.count;
    const uint64_t end = h.header_len + static_cast<uint64_t>(h.count) * h.record_len;
    // One end byte may follow the last record.
    if (size > end + 1)
      faults.add("header", "the file holds " + std::to_string(size - end) + " bytes after the " +
                               std::to_string(h.count) + " records its header counts");
  } else if (parse_dbf_header(head.data(), head.size(), kNoLimit, &h).empty()) {
    // Only the count disagrees with the size: the records there are checked.
    t->records = static_cast<uint32_t>((size - h.header_len) / h.record_len);
    faults.add("header", why + " (its header counts " + std::to_string(h.count) + " records, the file holds " +
                             std::to_string(t->records) + ")");
  } else {
    faults.add("header", why);
    return;
  }
  t->layout = true;
  for (auto& ix : indexes) ix->read_header(*t);

  struct Keyed {
    const KeyExpr* key;
    uint8_t* out;
    uint32_t size;
  };
  std::vector<Keyed> keyed;
  for (auto& ix : indexes)
    if (uint8_t* out = ix->record_keys(t->records)) keyed.push_back({ix->key(), out, ix->key()->size()});
  std::vector<const DbfField*> numbers;
  for (const auto& f : h.fields)
    if (f.type == 'N' || f.type == 'F') numbers.push_back(&f);

  const uint32_t rl = h.record_len;
  const uint32_t chunk = std::max<uint32_t>(1, (1u << 20) / rl);
  std::vector<uint8_t> buf(static_cast<size_t>(chunk) * rl);
  for (uint32_t first = 1; first <= t->records; first += chunk) {
    const uint32_t n = std::min(chunk, t->records - first + 1);
    if (!file.read(buf.data(), static_cast<size_t>(n) * rl, h.header_len + static_cast<uint64_t>(first - 1) * rl)) {
      faults.unreadable(file.why());
      for (auto& ix : indexes) ix->forget_keys();
      return;
    }
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* rec = buf.data() + static_cast<size_t>(k) * rl;
      const uint32_t r = first + k;
      for (const DbfField* f : numbers) {
        double v = 0;
        const uint8_t* text = rec + f->offset;
        if (codec::read_number(text, f->len, &v)) continue;
        const std::string at = record_at(r) + ", field " + f->name;
        if (codec::holds_asterisks(text, f->len))
          faults.add(at, "holds asterisks: a value too wide for the field");
        else
          faults.add(at, "not a number: " + shown(text, f->len));
      }
      for (const Keyed& x : keyed) x.key->eval(rec, x.out + static_cast<size_t>(r - 1) * x.size);
    }
  }
  t->counted = true;
}

}  // namespace

IntegrityReport check_integrity(const CheckedFile& table, const std::vector<CheckedFile>& indexes) {
  IntegrityReport report;
  std::vector<std::unique_ptr<IndexCheck>> checks;
  checks.reserve(indexes.size());
  for (const auto& f : indexes) checks.push_back(std::make_unique<IndexCheck>(f));
  TableFacts facts;
  {
    ReadOnly file(table.path);
    Faults faults(table.name.empty() ? table.path : table.name);
    check_table(file, faults, checks, &facts);
    faults.report_to(&report);
  }
  // Without the table's layout the indexes are checked on their own.
  if (!facts.layout)
    for (auto& ix : checks) ix->read_header(facts);
  for (auto& ix : checks) {
    ix->check_pages(facts);
    ix->report_to(&report);
  }
  return report;
}

IntegrityReport check_integrity(const std::string& table, const std::vector<std::string>& indexes) {
  std::vector<CheckedFile> files;
  files.reserve(indexes.size());
  for (const auto& f : indexes) files.push_back({f, ""});
  return check_integrity(CheckedFile{table, ""}, files);
}

}  // namespace rt::db
