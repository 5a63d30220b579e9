/*
 * Reads DBF files through external Python scripts, one using dbfread and one using dbf, giving
 * results independent of the program's own table engine. Each script prints tab-separated text:
 * the field names, the record count, then one line per record, which read_with parses into a
 * PyTable. run executes a shell command and collects its combined output and exit status, and
 * TempDir creates a unique temporary folder that is deleted with everything in it when the object
 * is destroyed.
 */
#include "tools/install/readers.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace install_test {
namespace {

namespace fs = std::filesystem;

// Tab-separated lines: the first the field names, the second the record
// count, then one line per record. Our texts hold no tab or newline.
const char* kDbfread = R"PY(
import sys, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp437', char_decode_errors='strict')
out = sys.stdout
out.write('\t'.join(t.field_names) + '\n')
out.write(str(t.header.numrecords) + '\n')
def show(v):
    if v is None: return ''
    if isinstance(v, str): return v.rstrip(' ')
    if hasattr(v, 'isoformat'): return v.isoformat()
    return str(v)
for r in t:
    out.write('\t'.join(show(r[f]) for f in t.field_names) + '\n')
)PY";

// Same output format as the dbfread script, but the file is opened read-only, field names are
// upper-cased, the count comes from len(t), deleted records are skipped, and the table is closed
// at the end.
const char* kPydbf = R"PY(
import sys, dbf
t = dbf.Table(sys.argv[1])
t.open(dbf.READ_ONLY)
names = list(t.field_names)
out = sys.stdout
out.write('\t'.join(n.upper() for n in names) + '\n')
out.write(str(len(t)) + '\n')
def show(v):
    if v is None: return ''
    if isinstance(v, str): return v.rstrip(' ')
    if hasattr(v, 'isoformat'): return v.isoformat()
    return str(v)
for r in t:
    if dbf.is_deleted(r): continue
    out.write('\t'.join(show(r[n]) for n in names) + '\n')
t.close()
)PY";

// Empty fields are kept, so "a\t" gives {"a", ""} and an empty line gives one empty field.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '\t') out.push_back(cur), cur.clear();
    else cur += c;
  }
  out.push_back(cur);
  return out;
}

PyTable read_with(const char* script, const fs::path& file) {
  // The counter together with the process id gives each script file its own name, within this
  // process and across processes running at the same time.
  static int n = 0;
  fs::path py = fs::temp_directory_path() / ("zmab-reader-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".py");
  {
    std::ofstream f(py);
    f << script;
  }
  int status = 0;
  // Both paths are wrapped in single quotes for the shell; the script is removed before the status
  // is checked, so a failing run leaves no file behind.
  std::string out = run("/usr/bin/python3 '" + py.string() + "' '" + file.string() + "'", &status);
  fs::remove(py);
  if (status != 0) throw std::runtime_error("reader failed on " + file.string() + ":\n" + out);
  std::istringstream in(out);
  PyTable t;
  std::string line;
  if (!std::getline(in, line)) throw std::runtime_error("reader printed nothing for " + file.string());
  t.fields = split(line);
  // The second line is the record count reported by the script, which can differ from the number
  // of row lines that follow.
  std::getline(in, line);
  t.record_count = std::stol(line);
  while (std::getline(in, line)) t.rows.push_back(split(line));
  return t;
}

}  // namespace

// Linear search returning the first matching column, or -1 when the field is absent.
int PyTable::col(const std::string& field) const {
  for (size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == field) return static_cast<int>(i);
  return -1;
}

std::string PyTable::at(size_t row, const std::string& field) const {
  int c = col(field);
  if (c < 0) throw std::out_of_range("no field " + field);
  // at() also throws out_of_range when the row index is past the last row.
  return rows.at(row).at(static_cast<size_t>(c));
}

PyTable read_dbfread(const fs::path& file) { return read_with(kDbfread, file); }
PyTable read_pydbf(const fs::path& file) { return read_with(kPydbf, file); }

TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "zmab-install-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it is given the string's own writable buffer and the
  // finished name is read back from it.
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, ec);
}

std::string run(const std::string& command, int* status) {
  std::string out;
  // Appending 2>&1 sends stderr into the captured output, so a failing script's messages reach the
  // caller's exception text.
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) {
    *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

}  // namespace install_test
