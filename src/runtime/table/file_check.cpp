/*
 * Drives the table and index readers over bytes held in memory, so that arbitrary input meets
 * their read paths and any TableFault comes back as its description. check_table_bytes decodes
 * every field of up to 512 records from each end of a DbfFile, and again through scan.
 * check_index_bytes walks an NtxFile both ways and seeks. It then inserts and removes keys made
 * from the input, and removes or rekeys entries it kept from the first walk. After each round of
 * changes it compares check_all's count with what those steps should leave.
 */
#include "runtime/table/file_check.h"

#include <vector>

#include "runtime/system/clock.h"
#include "runtime/table/dbf_file.h"
#include "runtime/table/field_codec.h"
#include "runtime/table/key_expr.h"
#include "runtime/table/ntx_file.h"
#include "runtime/table/table_error.h"

namespace rt::db {

std::string check_table_bytes(const uint8_t* data, size_t size) {
  try {
    auto dbf = DbfFile::attach(io::memory_file(std::string(reinterpret_cast<const char*>(data), size)), "fuzz.dbf",
                               "fuzz.dbf");
    const auto& fields = dbf->fields();
    std::vector<uint8_t> rec(dbf->record_len());
    std::vector<uint8_t> key(256);
    uint8_t out[64];
    auto decode = [&](const uint8_t* r) {
      for (const auto& f : fields) {
        const uint8_t* p = r + f.offset;
        switch (f.type) {
          case 'N':
          case 'F': {
            double v = codec::parse_number(p, f.len);
            // out is 64 bytes and takes both the formatted text and the numeric key, so a wider
            // field is only parsed.
            if (f.len <= sizeof out) {
              codec::format_number(v, f.len, f.dec, out);
              codec::numeric_key(v, f.len, f.dec, out);
            }
            break;
          }
          case 'D': (void)Date::from_dbf(std::string_view(reinterpret_cast<const char*>(p), f.len)); break;
          case 'L': (void)codec::parse_logical(p[0]); break;
          default: break;
        }
      }
      if (!fields.empty()) {
        KeyExpr k;
        // The first field's name is tried as a key expression; only when compile answers an empty
        // string is a key evaluated into the 256-byte buffer.
        if (KeyExpr::compile(fields[0].name, fields, &k).empty()) k.eval(r, key.data());
      }
    };
    const uint32_t n = dbf->count();
    for (uint32_t r = 1; r <= n && r <= 512; ++r) {
      dbf->read(r, rec.data());
      decode(rec.data());
    }
    dbf->set_trusted(true);
    // Reads the last 512 records downward after set_trusted(true). With n = 1000 that is records
    // 1000 down to 489; with n = 0 nothing runs, and r >= 1 ends the unsigned count before it
    // wraps.
    for (uint32_t r = n; r >= 1 && n - r < 512; --r) {
      dbf->read(r, rec.data());
      decode(rec.data());
    }
    if (n > 0) dbf->scan(1, std::min<uint32_t>(n, 512), [&](uint32_t, const uint8_t* r) { decode(r); });
    return "";
  } catch (const TableFault& f) {
    return f.error.description.value_or("error");
  }
}

std::string check_index_bytes(const uint8_t* data, size_t size) {
  try {
    auto ntx = NtxFile::attach(io::memory_file(std::string(reinterpret_cast<const char*>(data), size)), "fuzz.ntx");
    ntx->set_shared(false);
    const uint32_t ks = ntx->key_size();
    std::vector<uint8_t> probe(ks, ' ');
    // The walk forward, keeping a few of the entries the file holds.
    using Entry = std::pair<std::vector<uint8_t>, uint32_t>;
    std::vector<Entry> held;
    uint64_t forward = 0;
    // Entries 0, 7, 14 and so on of the forward walk are kept with their record numbers, at most
    // 16 of them.
    for (bool ok = ntx->first(); ok; ok = ntx->next())
      if (forward++ % 7 == 0 && held.size() < 16)
        held.emplace_back(std::vector<uint8_t>(ntx->key(), ntx->key() + ks), ntx->rec());
    uint64_t backward = 0;
    for (bool ok = ntx->last(); ok; ok = ntx->prev()) ++backward;
    if (forward != backward) return "walks disagree";
    // Probes come from the first eight input bytes: only the first key byte varies, the prefix
    // length runs from 1 to ks, and seek_entry gets record i.
    for (size_t i = 0; i < 8 && i < size; ++i) {
      probe[0] = data[i];
      ntx->seek_prefix(probe.data(), 1 + i % ks);
      ntx->seek_entry(probe.data(), static_cast<uint32_t>(i));
    }
    // Changes over the tree as the file has it.
    std::vector<std::vector<uint8_t>> added;
    // Each pair of input bytes, up to 64 bytes, makes one blank-padded key with record i + 1, so
    // added[j] holds record 2j + 1.
    for (size_t i = 0; i + 1 < size && i < 64; i += 2) {
      std::vector<uint8_t> k(ks, ' ');
      k[0] = data[i];
      if (ks > 1) k[1] = data[i + 1];
      ntx->insert(k.data(), static_cast<uint32_t>(i + 1));
      added.push_back(std::move(k));
    }
    // Even positions are removed. With 5 keys added, 3 go ((5 + 1) / 2), so the tree must hold
    // forward + 2 entries.
    for (size_t i = 0; i < added.size(); i += 2) ntx->remove(added[i].data(), static_cast<uint32_t>(2 * i + 1));
    uint64_t after = ntx->check_all();
    if (after != forward + added.size() - (added.size() + 1) / 2) return "entries lost by the changes";
    // Entries the file held, deleted or given another key (a record's key
    // changed): removals that merge and free the file's own pages. A tree
    // that walked in order holds every entry it walked.
    for (size_t i = 0; i < held.size(); ++i) {
      if (!ntx->remove(held[i].first.data(), held[i].second)) return "an entry walked is not found";
      if (i % 2) continue;
      // Even positions get their last key byte flipped and go back in; odd ones stay removed, so 5
      // held entries leave 5 / 2 = 2 fewer.
      held[i].first[ks - 1] ^= 1;
      ntx->insert(held[i].first.data(), held[i].second);
    }
    if (ntx->check_all() != after - held.size() / 2) return "entries lost by the changes";
    ntx->flush();
    return "";
  } catch (const TableFault& f) {
    return f.error.description.value_or("error");
  }
}

}  // namespace rt::db
