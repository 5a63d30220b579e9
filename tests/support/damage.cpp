/*
 * Builds corrupted copies of table and index bytes and can write them back over the file.
 * Little-endian helpers read and write 16- and 32-bit fields through string::at, so an offset past
 * the end throws out_of_range. damaged finds the page to harm by following child pointers down
 * from the root. lying rewrites a pointer, a key or a record number on the path a seek for a key
 * takes. The with_ functions change a header expression, one field or two whole records.
 */
#include "support/damage.h"

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace scn {
namespace {

// Low byte first: the bytes 0x34 0x12 read as 0x1234.
uint16_t u16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s.at(at)) | static_cast<uint8_t>(s.at(at + 1)) << 8);
}
// The 16-bit half at `at` is the low one and the half at at+2 the high one.
uint32_t u32(const std::string& s, size_t at) { return u16(s, at) | static_cast<uint32_t>(u16(s, at + 2)) << 16; }
void put16(std::string& s, size_t at, uint16_t v) {
  s.at(at) = static_cast<char>(v & 0xFF);
  s.at(at + 1) = static_cast<char>(v >> 8);
}
void put32(std::string& s, size_t at, uint32_t v) {
  put16(s, at, static_cast<uint16_t>(v & 0xFFFF));
  put16(s, at + 2, static_cast<uint16_t>(v >> 16));
}

}  // namespace

const char* damage_name(Damage d) {
  switch (d) {
    case Damage::kHeaderCut: return "HeaderCut";
    case Damage::kCountPastEnd: return "CountPastEnd";
    case Damage::kHeaderLength: return "HeaderLength";
    case Damage::kRecordLength: return "RecordLength";
    case Damage::kVersion: return "Version";
    case Damage::kKeyCount: return "KeyCount";
    case Damage::kRootOutside: return "RootOutside";
    case Damage::kRootOffPage: return "RootOffPage";
    case Damage::kChildOutside: return "ChildOutside";
    case Damage::kChildOffPage: return "ChildOffPage";
    case Damage::kRecordPastCount: return "RecordPastCount";
    case Damage::kFreeListInUse: return "FreeListInUse";
  }
  return "?";
}

std::string damaged(const std::string& good, Damage d, Page page) {
  std::string s = good;
  // Tables: header fields at 4 (count), 8 (header length), 10 (record length).
  // Indexes: the root's offset at 4; on a page the key count at 0 and the
  // items' offsets from 2; an item is its child pointer, its record number,
  // its key. The item after the last key holds the rightmost child.
  uint32_t at = s.size() >= 8 ? u32(s, 4) : 0;  // the page damaged
  // Item i's offset is stored at page+2+2i and counts from the page. A page at 1024 whose bytes
  // 1026-1027 hold 10 has item 0 at 1034.
  auto item = [&](uint32_t p, int i) { return p + u16(s, p + 2 + 2 * static_cast<size_t>(i)); };
  // The first leaf follows item 0's child. The last leaf follows the item whose index equals the
  // key count, which holds the rightmost child.
  auto end_child = [&] { return u32(s, item(at, page == Page::kFirstLeaf ? 0 : u16(s, at))); };
  if (page != Page::kRoot)
    for (uint32_t child = end_child(); child != 0; child = end_child()) at = child;
  auto first_item = [&] { return item(at, 0); };
  switch (d) {
    // Cut to 20 bytes, which is shorter than the 32 bytes where the field descriptors begin.
    case Damage::kHeaderCut: s.resize(20); break;
    case Damage::kCountPastEnd: put32(s, 4, u32(s, 4) + 1000); break;
    case Damage::kHeaderLength: put16(s, 8, static_cast<uint16_t>(u16(s, 8) - 32)); break;
    case Damage::kRecordLength: put16(s, 10, static_cast<uint16_t>(u16(s, 10) + 3)); break;
    case Damage::kVersion: s.at(0) = 0x30; break;
    // The key count is the page's first 16-bit field, on the root or on the chosen leaf.
    case Damage::kKeyCount: put16(s, at, 0x7FFF); break;
    case Damage::kRootOutside: put32(s, 4, static_cast<uint32_t>(s.size() + 64 * 1024)); break;
    // The new offset is 10 bytes past the true root, so it falls inside a page and not on its
    // start.
    case Damage::kRootOffPage: put32(s, 4, u32(s, 4) + 10); break;
    // Writes over the child pointer, the first 4 bytes of the first item of the page chosen by
    // `page`.
    case Damage::kChildOutside: put32(s, first_item(), 7168000); break;
    case Damage::kChildOffPage: put32(s, first_item(), 1030); break;
    // The record number follows the 4-byte child pointer.
    case Damage::kRecordPastCount: put32(s, first_item() + 4, 999999); break;
    // Header offset 8 holds the first free page, which now gets the root's offset.
    case Damage::kFreeListInUse: put32(s, 8, u32(s, 4)); break;
  }
  return s;
}

const char* lie_name(Lie l) {
  switch (l) {
    case Lie::kPageTwice: return "PageTwice";
    case Lie::kSiblingChild: return "SiblingChild";
    case Lie::kRaisedSeparator: return "RaisedSeparator";
    case Lie::kStrangeEntry: return "StrangeEntry";
  }
  return "?";
}

std::string lying(const std::string& good, Lie lie, const std::string& key) {
  std::string s = good;
  // Key size at header offset 14; root offset at 4, as in damaged.
  const uint16_t key_size = u16(s, 14);
  const uint32_t root = u32(s, 4);
  auto item = [&](uint32_t p, int i) { return p + u16(s, p + 2 + 2 * static_cast<size_t>(i)); };
  auto key_of = [&](uint32_t p, int i) { return s.substr(item(p, i) + 8, key_size); };
  auto child = [&](uint32_t p, int i) { return u32(s, item(p, i)); };
  // The first key of a page not below the one sought, compared over its
  // length, as a seek compares.
  auto lower_bound = [&](uint32_t p) {
    // Only the first key.size() bytes are compared, so a key "AB" stops at the first key that
    // starts with "AB" or sorts above it.
    int i = 0;
    while (i < u16(s, p) && key_of(p, i).compare(0, key.size(), key) < 0) ++i;
    return i;
  };
  const int n = u16(s, root);
  const int lo = lower_bound(root);
  // A root whose first child pointer is 0 is a leaf, and every lie needs a page below it.
  if (child(root, 0) == 0) throw std::runtime_error("the index has one page only");
  switch (lie) {
    // Item lo holds the child the seek follows. lo runs from 0 to n, and lo = n is the item with
    // the rightmost child.
    case Lie::kPageTwice: put32(s, item(root, lo), root); break;
    // The right-hand neighbour when one exists (lo < n), otherwise the left one.
    case Lie::kSiblingChild: put32(s, item(root, lo), child(root, lo < n ? lo + 1 : lo - 1)); break;
    case Lie::kRaisedSeparator: {
      if (lo == 0) throw std::runtime_error("the seek goes down the root's first child");
      const uint32_t c = child(root, lo);
      const std::string raised = key_of(c, u16(s, c) - 1);
      // The root's key at lo-1 is overwritten with the last key of child lo, keeping key_size
      // bytes.
      s.replace(item(root, lo - 1) + 8, key_size, raised);
      break;
    }
    case Lie::kStrangeEntry: {
      // Where the seek ends: on the leaf, or on the nearest page above
      // whose path goes left of a key.
      uint32_t at = 0;
      int at_i = 0;
      // Walks down from the root and keeps the deepest page where the seek stops on a real key (i
      // below the key count). When a leaf's keys all sort below key, the last such page above it
      // is kept.
      for (uint32_t p = root; p != 0;) {
        const int i = lower_bound(p);
        if (i < u16(s, p)) {
          at = p;
          at_i = i;
        }
        p = child(p, i);
      }
      if (at == 0) throw std::runtime_error("no key from there on");
      // Another key's record: the root's first or last entry.
      const std::string mine = key_of(at, at_i);
      // Takes the root's first entry unless its key is the one found, and then the root's last;
      // that entry's record number (item + 4) is copied over.
      const int other = key_of(root, 0) != mine ? 0 : n - 1;
      put32(s, item(at, at_i) + 4, u32(s, item(root, other) + 4));
      break;
    }
  }
  return s;
}

std::string with_expression(const std::string& good, const std::string& expression) {
  std::string s = good;
  // Zeroes 256 bytes from offset 22 first, so a shorter expression leaves none of the old one
  // behind.
  s.replace(22, 256, std::string(256, '\0'));
  s.replace(22, expression.size(), expression);
  return s;
}

std::string with_field_bytes(const std::string& good, uint32_t recno, const std::string& field,
                             const std::string& bytes) {
  std::string s = good;
  const uint16_t header = u16(s, 8), len = u16(s, 10);
  size_t offset = 1;  // after the deletion flag
  // Descriptors are 32 bytes each from offset 32 and end at a 0x0D byte or at the header's end.
  // Each name is its first 11 bytes up to a NUL, and its width is the byte at 16.
  for (size_t d = 32; d + 32 <= header && s.at(d) != '\x0D'; d += 32) {
    std::string name = s.substr(d, 11);
    name = name.substr(0, name.find('\0'));
    // Names are upper-cased before the comparison, so field has to be given in upper case to
    // match.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const size_t width = static_cast<uint8_t>(s.at(d + 16));
    if (name == field) {
      if (bytes.size() > width) throw std::runtime_error("bytes wider than field " + field);
      const std::string text = std::string(width - bytes.size(), ' ') + bytes;
      // With header 97, length 20, recno 3 and one 5-wide field before this one, the field starts
      // at 97+40+1+5 = 143.
      s.replace(header + static_cast<size_t>(recno - 1) * len + offset, width, text);
      return s;
    }
    offset += width;
  }
  throw std::runtime_error("no field " + field);
}

std::string with_records_swapped(const std::string& good, uint32_t a, uint32_t b) {
  std::string s = good;
  const uint16_t header = u16(s, 8), len = u16(s, 10);
  // Byte offsets of records a and b, counted from 1 after the header.
  const size_t at = header + static_cast<size_t>(a - 1) * len, bt = header + static_cast<size_t>(b - 1) * len;
  const std::string ra = s.substr(at, len);
  s.replace(at, len, s.substr(bt, len));
  s.replace(bt, len, ra);
  return s;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string damage_file(const std::string& path, Damage d, Page page) {
  std::string bytes = damaged(file_bytes(path), d, page);
  write_bytes(path, bytes);
  return bytes;
}

std::string damage_open_index(const std::string& path, Damage d, Page page) {
  std::string bytes = damaged(file_bytes(path), d, page);
  // Offset 2 holds the version counter; raising it by one after the damage marks the file as
  // written again.
  put16(bytes, 2, static_cast<uint16_t>(u16(bytes, 2) + 1));
  write_bytes(path, bytes);
  return bytes;
}

}  // namespace scn
