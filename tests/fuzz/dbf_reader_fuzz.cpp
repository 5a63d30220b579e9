// libFuzzer target: any bytes as a table file, read; then used as the
// program uses a table: an index built over its first field, and, under the
// table's lock, a record appended, a record's key changed and a record
// deleted through that index. The index was just built from the table, so
// a walk in its order meets every record the table shows, once; a damage
// error naming it, a walk that does not end, or a file written after it
// was found damaged is a finding (so is a run past the libFuzzer time-out).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/table/db.h"
#include "runtime/table/file_check.h"
#include "work_area_fuzz.h"

namespace db = rt::db;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rt::db::check_table_bytes(data, size);

  fuzz::setup("dbf-fuzz");
  fuzz::write_bytes("t.dbf", data, size);
  fuzz::g_damaged.clear();
  db::close_all();
  if (db::use("/t", "T", true) && db::fcount() > 0) {
    const std::string field = db::field_name(1);
    const uint8_t v = size > 0 ? data[size - 1] : 0;
    db::index_on(field, "/x");
    db::flock();
    db::append_blank();
    fuzz::put_value(field, v);
    db::go_to(1);
    fuzz::put_value(field, static_cast<uint8_t>(v + 1));
    db::go_to(2);
    db::delete_record();
    db::unlock();
    const long shown = db::count_visible();
    long met = 0;
    for (db::go_top(); !db::eof() && met <= shown; db::skip(1)) ++met;
    if (fuzz::found_damaged("/x.ntx")) {
      std::fprintf(stderr, "the index just built was found damaged\n");
      abort();
    }
    if (!fuzz::found_damaged("/t.dbf") && db::order() == 1 && met != shown) {
      std::fprintf(stderr, "a walk in index order met %ld of %ld records\n", met, shown);
      abort();
    }
  }
  db::close_all();
  fuzz::check_damaged_unwritten();
  return 0;
}
