// Sorting the entries of a new index: fixed-width byte strings (the key,
// then the record number big-endian, so that equal keys come out in record
// order) compared as unsigned bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rt::db {

// Sorts count records of width bytes each, in place. Already sorted input
// (a table kept in key order, the usual case for the host's tables) costs
// one pass; otherwise an in-place most-significant-byte radix sort.
void sort_records(uint8_t* data, size_t count, size_t width);

}  // namespace rt::db
