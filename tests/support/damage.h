// Table and index files damaged the way a disk fault, a station switched off
// in the middle of a write or a copy cut short leave them: the bytes of a
// good file with one header or page field out of its bounds.
#pragma once

#include <string>

namespace scn {

enum class Damage {
  // Tables.
  kHeaderCut,     // the file ends inside the header
  kCountPastEnd,  // the record count says more records than the file holds
  kHeaderLength,  // the header length cuts the last field descriptor
  kRecordLength,  // the record length disagrees with the fields
  kVersion,       // the first byte is no table's
  // Indexes.
  kKeyCount,         // the root page's key count 0x7FFF
  kRootOutside,      // the root pointer past the end of the file
  kRootOffPage,      // the root pointer off a page boundary
  kChildOutside,     // the root's first child pointer at 7,168,000
  kChildOffPage,     // the root's first child pointer off a page boundary
  kRecordPastCount,  // the root's first entry names a record the table lacks
};

const char* damage_name(Damage d);

// Which page of an index the damage goes to: the root, or the leaf at one
// end of the tree, which a walk in key order meets first or last.
enum class Page { kRoot, kFirstLeaf, kLastLeaf };

// The damaged bytes of a good file's bytes.
std::string damaged(const std::string& good, Damage d, Page page = Page::kRoot);
// Damages the file at path in place; answers its new bytes.
std::string damage_file(const std::string& path, Damage d, Page page = Page::kRoot);
// An index damaged while the program has it open: its version counter moves
// on too, as when a station writes it, so that pages already read are read
// again.
std::string damage_open_index(const std::string& path, Damage d, Page page);

std::string file_bytes(const std::string& path);

}  // namespace scn
