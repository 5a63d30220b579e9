// libFuzzer target: a table and its index, both taken from the bytes, opened
// in a work area and used as the program uses them: seeks, skips both ways,
// walks to either end, appends, replaces (of a key field too), deletions,
// locks, pack, a rebuild.
//
// Input: u16 table length, u16 index length, the table, the index, then one
// byte per operation (with the bytes some operations take).
//
// Every run-time error is let go, the harshest answer for the engine: after
// it every walk must still end (one that does not is a finding; so is one
// that runs past the libFuzzer time-out), and a file once found damaged must
// not change again unless it is rebuilt.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "runtime/table/db.h"
#include "work_area_fuzz.h"

namespace db = rt::db;

namespace {

// A walk to the end must end: no more steps than entries could exist.
void walk(bool forward, long limit) {
  long steps = 0;
  forward ? db::go_top() : db::go_bottom();
  while (forward ? !db::eof() : !db::bof()) {
    db::skip(forward ? 1 : -1);
    if (++steps > limit) {
      std::fprintf(stderr, "a walk did not end after %ld steps\n", steps);
      abort();
    }
  }
  if (forward && !db::eof()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setup("walk-fuzz");
  if (size < 4) return 0;
  size_t dbf_len = data[0] | (data[1] << 8);
  size_t ntx_len = data[2] | (data[3] << 8);
  size_t at = 4;
  dbf_len = std::min(dbf_len, size - at);
  fuzz::write_bytes("t.dbf", data + at, dbf_len);
  at += dbf_len;
  ntx_len = std::min(ntx_len, size - at);
  fuzz::write_bytes("x.ntx", data + at, ntx_len);
  at += ntx_len;
  const uint8_t* ops = data + at;
  const size_t n_ops = size - at;
  // Entries an index of this size could hold, and records of the table.
  const long limit = static_cast<long>(ntx_len / 1024 + 1) * 256 + static_cast<long>(dbf_len) + 16;
  fuzz::g_damaged.clear();

  const bool exclusive = n_ops > 0 && (ops[0] & 1);
  db::close_all();
  if (db::use("/t", "T", !exclusive)) {
    db::set_index({"/x"});
    for (size_t i = 1; i < n_ops && i < 64; ++i) {
      const uint8_t op = ops[i];
      const uint8_t arg = i + 1 < n_ops ? ops[i + 1] : 0;
      switch (op % 16) {
        case 0: db::go_top(); break;
        case 1: db::go_bottom(); break;
        case 2: db::skip(1 + arg % 3); break;
        case 3: db::skip(-1 - arg % 3); break;
        case 4: {
          const size_t len = std::min<size_t>(arg % 12, n_ops - i - 1);
          db::seek(std::string(reinterpret_cast<const char*>(ops + i + 1), len), arg & 0x80);
          break;
        }
        case 5: walk(true, limit); break;
        case 6: walk(false, limit); break;
        case 7:
          db::flock();
          db::append_blank();
          if (db::fcount() > 0) db::put_str(db::field_name(1), std::string(1, static_cast<char>('0' + arg % 10)));
          db::unlock();
          break;
        case 8:
          // A field changed, the key's (its entry moved) or any other, with
          // any bytes.
          db::flock();
          if (const std::string key = fuzz::key_field(); !key.empty() && arg % 3 == 0)
            fuzz::put_value(key, arg);
          else if (db::fcount() > 0)
            db::put_str(db::field_name(1 + arg % db::fcount()), std::string(3, static_cast<char>(arg)));
          db::skip(1);
          db::unlock();
          break;
        case 9:
          db::flock();
          db::delete_record();
          db::unlock();
          break;
        case 10: db::flock(); break;
        case 11: db::unlock(); break;
        case 12: (void)db::count_visible(); break;
        case 13: db::pack(); break;
        case 14: db::go_to(arg); break;
        case 15:
          // A rebuild writes the index anew, whatever it held.
          if (db::fcount() > 0) db::index_on(db::field_name(1), "/x");
          fuzz::g_damaged.erase("/x.ntx");
          break;
      }
    }
  }
  db::close_all();
  fuzz::check_damaged_unwritten();
  return 0;
}
