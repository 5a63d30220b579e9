/*
 * Runs shell commands through popen, quotes strings for sh, and checks whether a needed tool
 * exists. require_tool maps each known tool name to a probe command and a package name. It runs
 * the probe through run_command with all output discarded and caches the answer in a static map
 * for the rest of the process.
 */
#include "support/command.h"

#include <sys/wait.h>

#include <cstdio>
#include <map>

namespace scn {

std::string run_command(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    if (status) *status = -1;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  // pclose gives a wait status: only a normal exit yields its code, while a signal or a failed
  // pclose gives -1.
  if (status) *status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  // Each single quote closes the quoted text, adds an escaped quote and reopens it, so it's
  // becomes 'it'\''s'.
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

void require_tool(const std::string& tool) {
  struct Probe {
    const char* command;  // succeeds when the tool is there
    const char* package;  // the Debian package that brings it
  };
  static const std::map<std::string, Probe> kProbes = {
      {"python3-dbf", {"/usr/bin/python3 -c 'import dbf'", "python3-dbf"}},
      {"python3-dbfread", {"/usr/bin/python3 -c 'import dbfread'", "python3-dbfread"}},
      {"index_dump", {"command -v index_dump", "libdbd-xbase-perl"}},
      {"tmux", {"command -v tmux", "tmux"}},
  };
  // A process asks once per tool: a test runs in a process of its own.
  static std::map<std::string, bool> known;
  auto probe = kProbes.find(tool);
  // An unknown name is a mistake in the test itself, so it throws logic_error and not MissingTool.
  if (probe == kProbes.end()) throw std::logic_error("no probe for the tool " + tool);
  auto seen = known.find(tool);
  if (seen == known.end()) {
    int status = 0;
    // Only exit status 0 counts as present; any other code, or -1, caches false.
    run_command(std::string(probe->second.command) + " > /dev/null 2>&1", &status);
    seen = known.emplace(tool, status == 0).first;
  }
  if (!seen->second)
    throw MissingTool(tool + " is not installed (Debian package " + probe->second.package +
                      "): ./check installs what the tests need");
}

}  // namespace scn
