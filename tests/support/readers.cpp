/*
 * Runs independent readers over the files the program writes and turns their output into plain
 * structures. read_dbf passes an embedded Python dump script to run_python, which writes it to a
 * temporary file and runs it; on failure it hands any reader the script imports to require_tool.
 * The dump's tab-separated hex lines are parsed into a DbfTable of fields, header count and
 * records. index_walk parses index_dump's walk of an index file, and index_entries with
 * ties_in_record_order give the expected walk from a table so the two compare.
 */
#include "support/readers.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "runtime/system/fs.h"
#include "support/command.h"

namespace scn {
namespace {

namespace sfs = std::filesystem;

// Tab-separated lines, every value in hexadecimal (so that no byte of a value
// can break a line): "F", then name:type:length:decimals of every field;
// "N" and the record count; then "R", the deletion flag and the values of
// every record.
const char* kDump = R"PY(
import sys
lib, mode, path = sys.argv[1:4]
def text(v, dec):
    if v is None: return ''
    if isinstance(v, bytes): return v
    if isinstance(v, str): return v.rstrip(' ')
    if isinstance(v, bool): return 'T' if v else 'F'
    if hasattr(v, 'isoformat'): return v.isoformat()
    if dec: return '%.*f' % (dec, v)
    return str(int(v))
def hexed(v, dec):
    v = text(v, dec)
    return (v if isinstance(v, bytes) else v.encode('utf-8')).hex()
out = sys.stdout
if lib == 'dbf':
    import dbf
    t = dbf.Table(path, codepage='cp437')
    t.open(dbf.READ_ONLY)
    names = list(t.field_names)
    info = [t.field_info(n) for n in names]
    fields = [(n.upper(), chr(i[0]), i[1], i[2]) for n, i in zip(names, info)]
    count = len(t)
    rows = ((dbf.is_deleted(r), [r[n] for n in names]) for r in t)
else:
    import dbfread
    t = dbfread.DBF(path, encoding='cp437', char_decode_errors='strict', raw=(mode == 'stored'))
    names = list(t.field_names)
    fields = [(f.name.upper(), f.type, f.length, f.decimal_count) for f in t.fields]
    count = t.header.numrecords
    rows = ((False, [r[n] for n in names]) for r in t)
out.write('F\t' + '\t'.join('%s:%s:%d:%d' % f for f in fields) + '\n')
out.write('N\t%d\n' % count)
decs = [f[3] for f in fields]
for deleted, values in rows:
    out.write('R\t' + ('1' if deleted else '0') + ''.join('\t' + hexed(v, d) for v, d in zip(values, decs)) + '\n')
)PY";

// Empty pieces are kept: "a\t\tb" gives three pieces, and an empty line gives one empty piece,
// which read_dbf rejects as a line of no known kind.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Two hex digits make each byte, and a trailing odd digit is dropped: "41420" gives "AB".
std::string unhex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The per-process counter and the pid together keep names apart, both within one run and between
// test processes running at once.
sfs::path temp_file(const char* what) {
  static std::atomic<int> n{0};
  return sfs::temp_directory_path() /
         ("zmab-" + std::string(what) + "-" + std::to_string(getpid()) + "-" + std::to_string(++n));
}

}  // namespace

const std::string& DbfRecord::operator[](const std::string& field) const {
  auto it = values.find(field);
  // A misspelt field name stops the test instead of reading as an empty value.
  if (it == values.end()) throw std::out_of_range("the table has no field " + field);
  return it->second;
}

int DbfTable::col(const std::string& field) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i].name == field) return static_cast<int>(i);
  return -1;
}

std::vector<std::string> DbfTable::row(size_t i) const {
  std::vector<std::string> out;
  for (const auto& f : fields) out.push_back(records.at(i)[f.name]);
  return out;
}

std::vector<DbfRecord> DbfTable::live() const {
  std::vector<DbfRecord> out;
  for (const auto& r : records)
    if (!r.deleted) out.push_back(r);
  return out;
}

std::string run_python(const std::string& script, const std::vector<std::string>& args) {
  // stderr goes to its own file so that only what the script printed is returned for parsing,
  // while its errors can still go into the failure message.
  const sfs::path py = temp_file("reader"), err = temp_file("reader-errors");
  {
    std::ofstream f(py);
    f << script;
  }
  std::string command = "PYTHONIOENCODING=utf-8 /usr/bin/python3 " + shell_quote(py.string());
  for (const auto& a : args) command += " " + shell_quote(a);
  int status = 0;
  std::string out = run_command(command + " 2> " + shell_quote(err.string()), &status);
  std::ifstream e(err);
  const std::string said((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
  std::error_code ignored;
  sfs::remove(py, ignored);
  sfs::remove(err, ignored);
  if (status == 0) return out;
  // The readers the script imports at its top ("import sys, dbf").
  std::istringstream lines(script);
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines that begin with "import " are scanned, so "import sys, dbf" passes python3-dbf to
    // require_tool, while a "from x import y" line is not checked.
    if (line.rfind("import ", 0) != 0) continue;
    for (std::string module : split(line.substr(7), ',')) {
      module.erase(0, module.find_first_not_of(' '));
      module.erase(module.find_last_not_of(' ') + 1);
      if (module == "dbf" || module == "dbfread") require_tool("python3-" + module);
    }
  }
  // Reached when require_tool returned for every reader named; the message puts the script's
  // stderr before what it printed.
  throw std::runtime_error("the Python reader failed (exit status " + std::to_string(status) + "):\n" + said + out);
}

DbfTable read_dbf(const std::string& path, DbfReader reader, DbfValues values) {
  // The dump's python3-dbf branch has no raw mode, so stored bytes are refused before any process
  // starts.
  if (values == DbfValues::stored && reader != DbfReader::dbfread)
    throw std::logic_error("only dbfread gives the bytes stored");
  const char* lib = reader == DbfReader::dbfread ? "dbfread" : "dbf";
  std::string out;
  try {
    out = run_python(kDump, {lib, values == DbfValues::stored ? "stored" : "text", path});
  } catch (const MissingTool&) {
    throw;
  } catch (const std::exception& e) {
    // The dump imports one library of the two: name the one that failed.
    require_tool(reader == DbfReader::dbfread ? "python3-dbfread" : "python3-dbf");
    throw std::runtime_error(std::string(reader == DbfReader::dbfread ? "dbfread" : "python3-dbf") +
                             " could not read " + path + ": " + e.what());
  }
  DbfTable t;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> v = split(line, '\t');
    // The dump prints the "F" line first, so fields are known before any "R" line is measured
    // against them; a field with an empty type gets '?'.
    if (v[0] == "F") {
      for (size_t i = 1; i < v.size(); ++i) {
        const std::vector<std::string> f = split(v[i], ':');
        if (f.size() == 4) t.fields.push_back({f[0], f[1].empty() ? '?' : f[1][0], std::stoi(f[2]), std::stoi(f[3])});
      }
    } else if (v[0] == "N" && v.size() == 2) {
      t.header_count = std::stol(v[1]);
    } else if (v[0] == "R" && v.size() == t.fields.size() + 2) {
      DbfRecord r;
      r.deleted = v[1] == "1";
      for (size_t i = 0; i < t.fields.size(); ++i) r.values[t.fields[i].name] = unhex(v[i + 2]);
      t.records.push_back(std::move(r));
    } else {
      throw std::runtime_error("unreadable line from the reader of " + path + ": " + line);
    }
  }
  return t;
}

std::vector<std::string> dbf_records(const std::string& table, const std::vector<std::string>& fields) {
  // The table is always read with python3-dbf, which keeps deleted records, so they appear with
  // their "|*" mark.
  const DbfTable t = read_dbf(rt::fs::resolve(table, ".dbf"), DbfReader::python_dbf);
  std::vector<std::string> out;
  for (const auto& r : t.records) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      std::string name;
      // DbfRecord keys are upper case, so "name" finds NAME.
      for (char c : fields[i]) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      line += (i ? "|" : "") + r[name];
    }
    out.push_back(line + (r.deleted ? "|*" : ""));
  }
  return out;
}

std::vector<std::pair<std::string, long>> index_walk(const std::string& ntx_path, int* status) {
  int rc = 0;
  // stderr is merged into the text, so any message from the tool appears in the thrown error; a
  // non-zero exit is passed on to require_tool.
  const std::string text = run_command("index_dump -n --type char " + shell_quote(ntx_path) + " x 2>&1", &rc);
  if (rc != 0) require_tool("index_dump");
  std::vector<std::pair<std::string, long>> out;
  // -1 stays when no "Total records:" line appeared, so such a walk fails the count check below
  // with 98.
  long total = -1;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Total records:", 0) == 0) {
      total = std::atol(line.c_str() + 14);
      continue;
    }
    // The record number follows the last blank, so keys with blanks stay whole: "AB C 7" gives key
    // "AB C" and record 7.
    const auto sp = line.rfind(' ');
    if (sp == std::string::npos) {
      // 99 is set only over an exit status of 0, so a real failing status from index_dump is kept.
      if (rc == 0) rc = 99;
      continue;
    }
    out.emplace_back(line.substr(0, sp), std::atol(line.c_str() + sp + 1));
  }
  // The walker's own count must agree with the keys it printed.
  if (rc == 0 && total != static_cast<long>(out.size())) rc = 98;
  // With a status pointer the caller judges the walk; without one any non-zero code throws with
  // the whole output.
  if (status)
    *status = rc;
  else if (rc != 0)
    throw std::runtime_error("index_dump could not walk " + ntx_path + " (status " + std::to_string(rc) + "):\n" +
                             text);
  return out;
}

// Record numbers are 1-based positions in table.records, and a key is the named fields' values
// joined in order: A="X", B="Y" in the first record give ("XY", 1). Sorting the pairs orders them
// by key, then record number.
std::vector<std::pair<std::string, long>> index_entries(const DbfTable& table, const std::vector<std::string>& fields) {
  std::vector<std::pair<std::string, long>> want;
  for (size_t i = 0; i < table.records.size(); ++i) {
    std::string key;
    for (const auto& f : fields) key += table.records[i][f];
    want.emplace_back(key, static_cast<long>(i) + 1);
  }
  std::sort(want.begin(), want.end());
  return want;
}

std::vector<std::pair<std::string, long>> ties_in_record_order(std::vector<std::pair<std::string, long>> walk) {
  // Each run [i, j) of adjacent equal keys is sorted alone; since its keys are equal, that sorts
  // by record number, turning (K,9),(K,2) into (K,2),(K,9), while the runs keep their places.
  for (size_t i = 0; i < walk.size();) {
    size_t j = i + 1;
    while (j < walk.size() && walk[j].first == walk[i].first) ++j;
    std::sort(walk.begin() + static_cast<long>(i), walk.begin() + static_cast<long>(j));
    i = j;
  }
  return walk;
}

}  // namespace scn
