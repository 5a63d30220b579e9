// Table and index files damaged the way a disk fault, a station switched off
// in the middle of a write or a copy cut short leave them: the bytes of a
// good file with one header or page field out of its bounds.
#pragma once

#include <cstdint>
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
  kFreeListInUse,    // the header's first free page is the root, a page in use:
                     // met only when a change needs a new page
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

// Indexes that lie: every page reads as sound, but the tree or an entry is
// not what it stands for. Each lies on the path that a seek for key (a
// prefix of the index's keys) takes down from the root, which must have
// children.
enum class Lie {
  kPageTwice,        // the root's child on the path points back at the root
  kSiblingChild,     // the root's child on the path points at its neighbour
  kRaisedSeparator,  // the root's key left of the path raised to the last key
                     // of the child on the path (not the root's first child)
  kStrangeEntry,     // the entry the seek ends on names a record of another key
};

const char* lie_name(Lie l);
std::string lying(const std::string& good, Lie lie, const std::string& key);
// The index with another key expression in its header, its key size kept.
std::string with_expression(const std::string& good, const std::string& expression);
// The table with one field of one record (numbered from 1) holding bytes
// (right-aligned in the field, blanks before them), as another writer left
// it: asterisks for a number too wide.
std::string with_field_bytes(const std::string& good, uint32_t recno, const std::string& field,
                             const std::string& bytes);
// The table with the bytes of two records (numbered from 1) swapped.
std::string with_records_swapped(const std::string& good, uint32_t a, uint32_t b);
// Writes bytes over the file at path.
void write_bytes(const std::string& path, const std::string& bytes);

std::string file_bytes(const std::string& path);

}  // namespace scn
