/*
 * Reads tables back through two Python readers and index files through index_dump, turning their
 * text output into Record and HostTable values for the export tests. read_table writes the
 * embedded script to a temporary file, runs it with python3 through run_command, removes the
 * script, then parses the tab-separated output: the first line names the fields, "R" lines fill
 * records with their deletion flag, and "V" lines fill visible. A reader that exits non-zero fails
 * the test, and the caller gets an empty table.
 */
#include "export/host_reader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace exptest {
namespace {

// Lines of tab-separated values: the field names; then "R", the deletion
// flag and the values of every record (python3-dbf); then "V" and the
// values of every record dbfread shows.
const char* kReader = R"PY(
import sys, dbf, dbfread
path = sys.argv[1]
def show(v, dec):
    if v is None: return ''
    if isinstance(v, str): return v.rstrip(' ')
    if isinstance(v, bool): return 'T' if v else 'F'
    if hasattr(v, 'isoformat'): return v.isoformat()
    if dec: return '%.*f' % (dec, v)
    return str(int(v))
t = dbf.Table(path)
t.open(dbf.READ_ONLY)
names = list(t.field_names)
decs = [t.field_info(n)[2] for n in names]
out = sys.stdout
out.write('\t'.join(n.upper() for n in names) + '\n')
for r in t:
    flag = '1' if dbf.is_deleted(r) else '0'
    out.write('R\t' + flag + '\t' + '\t'.join(show(r[n], d) for n, d in zip(names, decs)) + '\n')
t.close()
d = dbfread.DBF(path, encoding='cp437', char_decode_errors='strict')
ddecs = {f.name: f.decimal_count for f in d.fields}
for r in d:
    out.write('V\t' + '\t'.join(show(r[f], ddecs[f]) for f in d.field_names) + '\n')
)PY";

// Keeps empty fields, so a blank value stays in its column: "a\t\tb" gives three values, and a
// trailing tab gives a trailing "".
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// Collects the command's whole output; status becomes its exit code, or -1 when popen or pclose
// fails.
std::string run_command(const std::string& command, int* status) {
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
  std::string out;
  char buf[4096];
  size_t n;
  while (p && (n = fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
  // release hands the stream to pclose so the deleter does not close it a second time.
  int rc = p ? pclose(p.release()) : -1;
  *status = rc == -1 ? -1 : WEXITSTATUS(rc);
  return out;
}

}  // namespace

// A missing field yields a fixed marker text, so a comparison fails with a readable value and the
// map is never changed.
const std::string& Record::operator[](const std::string& field) const {
  static const std::string kMissing = "<no such field>";
  auto it = f.find(field);
  return it == f.end() ? kMissing : it->second;
}

std::vector<Record> HostTable::live() const {
  std::vector<Record> out;
  for (const auto& r : records)
    if (!r.deleted) out.push_back(r);
  return out;
}

std::vector<Record> HostTable::of(const std::string& competence) const {
  std::vector<Record> out;
  for (const auto& r : records)
    if (r["IPU_CMP"] == competence) out.push_back(r);
  return out;
}

HostTable read_table(const std::string& path) {
  // The process id and this counter give each call its own script name, so repeated or parallel
  // runs do not overwrite each other.
  static int n = 0;
  const auto script = std::filesystem::temp_directory_path() /
                      ("zmab-export-reader-" + std::to_string(getpid()) + "-" + std::to_string(++n) + ".py");
  {
    std::ofstream f(script);
    f << kReader;
  }
  int status = 0;
  // stderr is merged so that a reader's error appears in the failure message.
  const std::string out =
      run_command("PYTHONIOENCODING=utf-8 /usr/bin/python3 '" + script.string() + "' '" + path + "' 2>&1", &status);
  std::filesystem::remove(script);
  HostTable t;
  EXPECT_EQ(status, 0) << "the readers failed on " << path << ":\n" << out;
  if (status != 0) return t;
  std::istringstream in(out);
  std::string line;
  std::getline(in, line);
  t.fields = split(line);
  while (std::getline(in, line)) {
    std::vector<std::string> v = split(line);
    Record r;
    // "V" values start in column 1 and "R" values in column 2, after the flag; "R\t1\tA" gives a
    // deleted record whose first field is "A". A short line leaves its later fields absent.
    size_t first = 1;
    if (v[0] == "R") {
      r.deleted = v[1] == "1";
      first = 2;
    }
    for (size_t i = 0; i < t.fields.size() && first + i < v.size(); ++i) r.f[t.fields[i]] = v[first + i];
    (v[0] == "R" ? t.records : t.visible).push_back(std::move(r));
  }
  return t;
}

std::vector<std::string> index_keys(const std::string& ntx_path) {
  int status = 0;
  const std::string out = run_command("index_dump -n --type char '" + ntx_path + "' x 2>&1", &status);
  EXPECT_EQ(status, 0) << "index_dump failed on " << ntx_path << ":\n" << out;
  std::vector<std::string> keys;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) keys.push_back(line);
  return keys;
}

// When the file is missing, nothing is copied and the result stays "".
std::string file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace exptest
