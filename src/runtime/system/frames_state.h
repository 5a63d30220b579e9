// The call stack as the platform keeps it (runtime/platform.h).
#pragma once

#include <string>
#include <vector>

namespace rt {

struct FrameInfo {
  std::string name;  // routine name, upper case
  int line = 0;      // line it is executing; 0 for a platform operation
};

// The routines running, innermost last.
using CallStack = std::vector<FrameInfo>;

}  // namespace rt
