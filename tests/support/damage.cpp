#include "support/damage.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace scn {
namespace {

uint16_t u16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s.at(at)) | static_cast<uint8_t>(s.at(at + 1)) << 8);
}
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
  auto item = [&](uint32_t p, int i) { return p + u16(s, p + 2 + 2 * static_cast<size_t>(i)); };
  auto end_child = [&] { return u32(s, item(at, page == Page::kFirstLeaf ? 0 : u16(s, at))); };
  if (page != Page::kRoot)
    for (uint32_t child = end_child(); child != 0; child = end_child()) at = child;
  auto first_item = [&] { return item(at, 0); };
  switch (d) {
    case Damage::kHeaderCut: s.resize(20); break;
    case Damage::kCountPastEnd: put32(s, 4, u32(s, 4) + 1000); break;
    case Damage::kHeaderLength: put16(s, 8, static_cast<uint16_t>(u16(s, 8) - 32)); break;
    case Damage::kRecordLength: put16(s, 10, static_cast<uint16_t>(u16(s, 10) + 3)); break;
    case Damage::kVersion: s.at(0) = 0x30; break;
    case Damage::kKeyCount: put16(s, at, 0x7FFF); break;
    case Damage::kRootOutside: put32(s, 4, static_cast<uint32_t>(s.size() + 64 * 1024)); break;
    case Damage::kRootOffPage: put32(s, 4, u32(s, 4) + 10); break;
    case Damage::kChildOutside: put32(s, first_item(), 7168000); break;
    case Damage::kChildOffPage: put32(s, first_item(), 1030); break;
    case Damage::kRecordPastCount: put32(s, first_item() + 4, 999999); break;
  }
  return s;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

namespace {

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string damage_file(const std::string& path, Damage d, Page page) {
  std::string bytes = damaged(file_bytes(path), d, page);
  write_bytes(path, bytes);
  return bytes;
}

std::string damage_open_index(const std::string& path, Damage d, Page page) {
  std::string bytes = damaged(file_bytes(path), d, page);
  put16(bytes, 2, static_cast<uint16_t>(u16(bytes, 2) + 1));
  write_bytes(path, bytes);
  return bytes;
}

}  // namespace scn
