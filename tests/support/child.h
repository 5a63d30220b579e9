// A piece of a test run in a child process with a time limit: a program
// that hangs is killed and fails the test instead of holding up the suite,
// and a piece that is meant to die (killed in the middle of a write) takes
// only the child with it. Checks inside the piece report as usual; files it
// leaves are there for the test afterwards.
#pragma once

#include <functional>

namespace scn {

struct ChildEnd {
  bool in_time = false;  // ended before the limit (else it was killed)
  int signal = 0;        // the signal that ended it, 0 when it exited
  int exit_code = 0;     // 0 when it ended without a failed check
};

ChildEnd run_in_child(double seconds, const std::function<void()>& body);

// The same, for a piece that must end in time and pass its checks.
void within(double seconds, const std::function<void()>& body);

}  // namespace scn
