// Reading a whole table or index file from bytes, for the fuzz targets and
// for tests: every header field, record, field value and index page goes
// through the same checks as in use. Answers "" when the file reads, else
// the read error's description; never anything worse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace rt::db {

std::string check_table_bytes(const uint8_t* data, size_t size);
// Walks an index both ways, seeks, and then changes it in memory (inserts
// and removals of keys taken from the bytes, then removals and key changes
// of entries the file held) and walks it again.
std::string check_index_bytes(const uint8_t* data, size_t size);

}  // namespace rt::db
