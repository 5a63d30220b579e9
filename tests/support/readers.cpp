#include "support/readers.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "runtime/system/fs.h"

namespace scn {

std::vector<std::string> dbf_records(const std::string& table, const std::vector<std::string>& fields) {
  const std::string path = rt::fs::resolve(table, ".dbf");
  std::string names;
  for (const auto& f : fields) names += "'" + f + "',";
  const std::string script =
      "import dbf\n"
      "t = dbf.Table('" + path + "', codepage='cp437')\n"
      "t.open(dbf.READ_ONLY)\n"
      "for r in t:\n"
      "    v = [str(r[f]).strip() for f in [" + names + "]]\n"
      "    print('|'.join(v) + ('|*' if dbf.is_deleted(r) else ''))\n";
  const std::string cmd = "/usr/bin/python3 -c \"$ZMAB_PY\" 2>&1";
  setenv("ZMAB_PY", script.c_str(), 1);
  std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
  std::vector<std::string> out;
  char buf[1024];
  while (p && fgets(buf, sizeof buf, p.get())) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    out.push_back(line);
  }
  return out;
}

}  // namespace scn
