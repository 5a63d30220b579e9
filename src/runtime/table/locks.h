// The byte-range lock convention every program sharing the tables follows.
//
// | lock                | file | offset                    | length        |
// |---------------------|------|---------------------------|---------------|
// | whole table         | .dbf | 1,000,000,001             | 1,000,000,000 |
// | record r            | .dbf | 1,000,000,000 + r         | 1             |
// | header / append     | .dbf | 1,000,000,000             | 1             |
// | index (writing)     | .ntx | 1,000,000,000             | 1             |
// | open (ours)         | .dbf | 3,000,000,000             | 1             |
// | open (ours)         | .ntx | 3,000,000,000             | 1             |
//
// The open byte gives exclusive and shared opens their meaning between
// stations: a shared open holds a read lock on it, an exclusive open (and
// the writer of a new index file) a write lock, both taken without waiting.
// The host's runtime marks its opens with a whole-file flock() instead
// (shared or exclusive, on the .dbf and every .ntx), which byte locks do not
// see: every open carries both marks, so that an exclusive open on either
// side is refused while the other has the file open.
//
// A record lock lies inside the whole-table range, so a station appending
// while another holds the table whole is refused, as it must be. The host's
// runtime writes an appended record under the append lock alone and locks
// it only afterwards: this program's whole-table lock takes the append byte
// too, so that nobody appends while a station holds the table.
#pragma once

#include <cstdint>

#include "runtime/table/file_io.h"

namespace rt::db::locks {

constexpr uint64_t kBase = 1'000'000'000ULL;
constexpr uint64_t kTableStart = kBase + 1;
constexpr uint64_t kTableLength = 1'000'000'000ULL;
constexpr uint64_t kHeaderByte = kBase;
constexpr uint64_t kIndexByte = kBase;
constexpr uint64_t kOpenByte = 3'000'000'000ULL;

inline uint64_t record_byte(uint32_t recno) { return kBase + recno; }

// The marks of an open, the open byte and the host runtime's flock(), both
// without waiting; taken again on an open that holds them, they change its
// kind (a shared open made exclusive, or back), and a refused change keeps
// the open as it was. 0, EAGAIN when another open holds the file against
// it, else errno.
int hold_open(io::File& file, bool exclusive);

// How long a lock that others hold only for an instant (append, index) is
// retried before the engine reports it: long enough for any honest writer.
constexpr double kBriefLockPatience = 10.0;  // seconds

// Retries a lock that others hold only while they write, sleeping a little
// between attempts. Answers 0, EAGAIN after the patience ran out, or the
// errno of a failure.
int wait_brief(io::File& file, uint64_t off, uint64_t len, io::LockKind kind, double patience = kBriefLockPatience);

}  // namespace rt::db::locks
