// The one way the tests run another program, and what they say when a tool
// they need is not installed.
#pragma once

#include <stdexcept>
#include <string>

namespace scn {

// Runs a command with sh; what it wrote on its standard output (add 2>&1 to
// the command for its errors too). *status gets the exit status, -1 when it
// could not be started or was ended by a signal.
std::string run_command(const std::string& command, int* status = nullptr);

// Single-quoted for sh.
std::string shell_quote(const std::string& s);

// Thrown when a tool the tests need is missing, so that the test fails with
// the name of the Debian package that brings it (./check installs them).
struct MissingTool : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The tools: "python3-dbf" and "python3-dbfread" (Python modules of
// /usr/bin/python3), "index_dump" and "tmux". Throws MissingTool when `tool`
// is not there.
void require_tool(const std::string& tool);

}  // namespace scn
