// The table engine: DBF tables with NTX indexes in numbered work areas.
//
// The system works the way its original platform did: it selects a work
// area (by number or alias), opens a table there, and then every operation
// acts on the table of the current work area. Deleted records are hidden
// from every scan, skip and seek. Failures are run-time errors
// (runtime/system/errors.h) raised with the file name: an open that fails
// leaves the work area empty; an operation on an empty work area raises
// kErrNoArea, naming the open that failed there and why. A table or index
// whose bytes break the format raises kErrDamaged and is never written
// again. When the handler answers "fail" the operation has no effect and
// returns a blank/false/0 result; a move (go top or bottom, go to, skip,
// seek, locate) that could not read its way stands at end of file then, and
// a backward skip at the beginning too, so that every walk ends.
//
// Files are named as the program names them (runtime/system/fs.h): any
// letter case, backslashes, "\vur\" for the installation folder, ".dbf" and
// ".ntx" added when a name has no extension.
//
// Several programs (stations) may use the same files at once. They coordinate
// through byte-range locks, by a convention every program sharing the files
// follows (see table-files notes in the source): whole-table lock, record
// lock, append lock, index lock; an exclusive open refuses and is refused by
// every other open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/system/clock.h"

namespace rt::db {

struct FieldLayout {
  std::string name;  // up to 10 characters, stored upper case
  char type = 'C';   // 'C' text, 'N' number, 'D' date, 'L' logical
  int len = 0;       // width in bytes
  int dec = 0;       // decimals (N only)
};

constexpr int kMaxAreas = 250;

// ---- Work areas -------------------------------------------------------------

// Number of the current work area (1..kMaxAreas).
int area();
// Select a work area by number; 0 selects the first free one.
void select(int n);
// Select the work area whose alias is this (any case). An unknown alias
// raises kErrNoArea and leaves the selection unchanged; returns false then.
bool select(std::string_view alias);
// The area holding this alias, 0 when none.
int area_of(std::string_view alias);
// Alias of the current area (upper case), "" when it holds no table.
std::string alias();
// The current area holds a table.
bool used();
// The current area's table could be opened for reading only: its file (or
// folder, or volume) refuses writing, and every change raises the
// read-only error. False when the area holds no table.
bool read_only();

// Open a table in the current work area (closing what is open there).
// The alias defaults to the file's base name, upper case. shared = false
// opens it for exclusive use. Raises kErrOpen (missing file, refused open),
// kErrDupAlias (the alias is open in another area), kErrDamaged (damaged, or
// a table of another format: sub code kSubFormat);
// returns true when the table is open.
bool use(std::string_view file, std::string_view alias = {}, bool shared = true);
// Close the table of the current area (its indexes and locks go with it).
void close();
// Close every work area; the first area becomes current.
void close_all();

// Create a table (replacing a file of that name) with these fields. It is
// not opened. Raises kErrCreate.
void create(std::string_view file, const std::vector<FieldLayout>& fields);
// Create a table from a structure-extended table (fields FIELD_NAME C10,
// FIELD_TYPE C1, FIELD_LEN N3, FIELD_DEC N3; one record per field).
void create_from(std::string_view file, std::string_view structure_file);

// ---- Navigation ---------------------------------------------------------------
// In the controlling index's order when there is one, else in record order.

void go_top();
void go_bottom();
// Go to a record number (any record, deleted or not, in no particular
// order); a number outside the table goes to end of file.
void go_to(long recno);
// Move n visible records (negative: backwards). Moving before the first
// record stays on it and sets bof(); moving past the last goes to end of file.
void skip(long n = 1);
bool eof();
bool bof();
// Current record number; at end of file, record count + 1.
long recno();
// Number of records in the file, deleted ones counted.
long reccount();
// Number of visible records (deleted ones and those the filter hides left out).
long count_visible();
// The last seek or locate found what it looked for.
bool found();

// ---- Fields -------------------------------------------------------------------
// At end of file every field reads blank (text of blanks, 0, empty date, false).

int fcount();
// Name of field i (1-based), upper case.
std::string field_name(int i);
// Position (1-based) of a field by name (any case), 0 when absent.
int field_pos(std::string_view name);
FieldLayout field_info(int i);
// put_num would write this number into a number field of this layout:
// rounded to its decimals, it fits its width. False for any other field.
bool fits(const FieldLayout& field, double value);

// Raw field text as stored, the field's full width.
std::string str(std::string_view field);
// A number field's value: blanks read 0; bytes that are no number (see
// codec::read_number) raise kErrDamaged naming the field and the record,
// asterisks (a value another writer found too wide for the field)
// kErrTooWide naming them too; either reads 0 and the table is not written
// again.
double num(std::string_view field);
Date date(std::string_view field);
bool logical(std::string_view field);

// Replace a field of the current record. Text is cut or padded with blanks
// to the width; numbers are rounded (halves away from zero) to the field's
// decimals, and one too wide for the field raises kErrTooWide naming the
// table and the field and leaves it as it was (the file never holds the
// asterisks of an overflow). Raises kErrNoField; on a shared table without
// the whole-table lock or the record's lock (which an append gives),
// kErrLocked. At end of file nothing happens.
void put_str(std::string_view field, std::string_view value);
void put_num(std::string_view field, double value);
void put_date(std::string_view field, Date value);
void put_bool(std::string_view field, bool value);

// ---- Fields by handle ---------------------------------------------------------
// For walks that read the same fields on every record: a field found by name
// once, then read with no name look-up and without selecting its work area.
// A handle belongs to the open of the table it was made on; read after that
// table is closed, it raises kErrNoArea and reads blank.

struct FieldRef {
  int area = 0;
  int index = -1;      // 0-based place in the record; -1: the table has no such field
  uint64_t table = 0;  // the open it belongs to
};
// The field of this name (any case) of the current area's table.
FieldRef field_ref(std::string_view name);
// The field's raw text in its table's current record, its full width, valid
// until that table moves or its record changes; blank at end of file. A
// handle of a field the table lacks raises kErrNoField, as a name does.
std::string_view text(const FieldRef& field);
double num(const FieldRef& field);
// The field replaced in its table's current record, as put_str and put_num
// replace it by name, whatever area is selected.
void put_str(const FieldRef& field, std::string_view value);
void put_num(const FieldRef& field, double value);

// ---- Records ------------------------------------------------------------------

// Append a blank record and make it current (takes the append lock,
// retried until granted).
void append_blank();
// Append a record given as the field bytes as stored, in field order
// (without the deletion flag), cut or blank-padded to the record's length,
// and make it current: the installation builder's fast path.
void append_row(std::string_view field_bytes);
// Mark the current record deleted (it disappears from scans and seeks).
void delete_record();
// Take the deletion mark away again.
void recall();
bool deleted();
// Remove deleted records for good / every record; both need exclusive use
// (kErrExclusive otherwise) and rebuild the open indexes. A crash leaves the
// old table or the new one whole. Pack writes a new file and puts it in the
// table's place; no file is renamed over or deleted while this program
// holds it open, so it works on network shares, and a share that finds the
// table held by another station refuses: kErrOpen, the table as it was.
void pack();
void zap();
// The current table (open exclusive) takes the contents of another table
// file of the same fields, closed, which then ceases to exist; the open
// indexes are rebuilt. As pack puts its new file in place, and with its
// errors.
void replace_with(std::string_view file);
// The current table's open becomes exclusive, as if opened so, its locks
// kept meanwhile; false, with nothing changed and nothing raised, while
// another open (another station's, this run's, the host's) has the table or
// one of its open indexes open.
bool make_exclusive();
// Write the pending changes of the current table / of every table to disk.
void commit();
void commit_all();

// ---- Filters and scans ----------------------------------------------------------

// A filter hides the records for which it is false from navigation and
// seeks (it is evaluated with the record current).
void set_filter(std::function<bool()> keep);
void clear_filter();
// From the top, find the first visible record for which pred is true;
// sets found() and stays there, or goes to end of file.
bool locate(const std::function<bool()>& pred);
// From the top, run body on every visible record for which cond is true
// (all of them when cond is empty).
void for_each(const std::function<void()>& body, const std::function<bool()>& cond = {});
// From the current record on, in the controlling order, run body on each
// record while cond holds for it (both with the record current): where a
// loop of `cond(); body(); skip(1)` would stop, on the first record for
// which cond fails or at end of file, but as one operation, which a long
// walk pays once rather than at every step.
void walk_while(const std::function<bool()>& cond, const std::function<void()>& body);
// Copy the visible records of the current table into a new table of the
// same structure.
void copy_to(std::string_view file);
// Append the visible records of another table, copying the fields of the
// same name.
void append_from(std::string_view file);
// Append the lines of a text file (ended by CR LF; a last line without it
// counts too) as fixed-width records: the line's characters fill the fields
// in order, each cut at its width; short lines leave the rest blank.
void append_from_text(std::string_view file);

// ---- Indexes ------------------------------------------------------------------------
// Key expressions: field names joined by "+" (character fields, any case,
// blanks around "+" allowed), or a single numeric, date or character field.

// Build an index file over every record (deleted ones included) of the
// current table; it becomes the only open index and the controlling one.
// Raises kErrCreate when the file cannot be written, kErrBadKey for an
// expression the engine cannot evaluate.
void index_on(std::string_view key_expression, std::string_view ntx_file);
// Several index files of the current table from one pass over its records,
// their sorts and writes side by side: the same files as index_on for each
// in turn, in a fraction of the time on a large table. A file that fails
// raises what index_on would (in the order given; retry builds it again)
// and the others are built all the same. The files built are left open in
// the order given, the first controlling.
struct IndexFile {
  std::string_view key_expression;
  std::string_view ntx_file;
};
void index_on(const std::vector<IndexFile>& indexes);
// Close the open indexes and open these in order; the first controls.
// A file that cannot be opened raises kErrOpen and is left out.
void set_index(const std::vector<std::string>& ntx_files);
// The same, each file checked to be over the key expression given (as
// index_on would write it; case and blanks aside): a file over another key
// is a damaged index (kErrDamaged) and is left out.
void set_index_checked(const std::vector<IndexFile>& indexes);
void close_indexes();
// Make the n-th open index controlling (0: record order).
void set_order(int n);
int order();
// Key expression of open index n (0: the controlling one), "" when none.
std::string index_key(int n = 0);
// Seek on the controlling index: text keys match the first key that begins
// with them (blank-padded comparison of the given length; "" finds the first
// record); a number is a numeric key. Not found: end of file with blank
// fields (or, with soft, the first key after it). Sets found().
bool seek(std::string_view key, bool soft = false);
bool seek(double key, bool soft = false);

// ---- Locks ---------------------------------------------------------------------------

// Try the whole-table lock of the current table, without waiting. Granted
// at once on an exclusive open or when this run already holds it. After it
// is granted, what other stations wrote is seen.
bool flock();
// Try the lock of the current record, without waiting (a shared table's
// record may be replaced under it). Granted at once when the table is held
// whole or open exclusive.
bool rlock();
// Release the locks of the current table / of every work area.
void unlock();
void unlock_all();
// What the current table's file and its open indexes look like now: which
// files they are (name and identity), their sizes and times of change, the record count and the
// indexes' version counters. Two stamps taken under the whole-table lock are
// equal only while nobody (this run included) has written, grown, cut or
// replaced them in between. A stamp taken within 2 s of the table file's
// time of change equals no other stamp (a record changed in place within
// the file system's step of times would leave the time as it was), so a
// caller that keeps what it read looks again next time.
// "" when the area holds no table.
std::string stamp();

// Network-error flag (set by the error handler when an append lock fails).
bool neterr();
void set_neterr(bool on);

// Another open of the table (another station, or another open in this run)
// holds it open, so an exclusive open or a create of that name would be
// refused. False when the file does not exist. Raises nothing: a screen asks
// this before it replaces a table of fixed name that others may be using.
bool in_use(std::string_view file);

}  // namespace rt::db
