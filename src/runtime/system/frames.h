// Names and line numbers of the active routines.
//
// Each routine of the system declares a Frame as its first statement; the
// frames form the call stack that the error file lists ("Called from: ...")
// and whose innermost name the hot keys and the help receive. Input waits
// note their caller's line on the innermost frame while they wait (a
// WaitLine), so that the hot keys and the help tell a routine's waits apart.
#pragma once

#include <source_location>
#include <string>
#include <vector>

#include "runtime/system/frames_state.h"

namespace rt {

// Where a routine was called from, for a routine called from many places
// that takes its caller's location as a defaulted last argument.
struct CalledAt {
  std::source_location where;
};

class Frame {
 public:
  explicit Frame(const char* name, std::source_location where = std::source_location::current());
  // The caller is first noted at the line of the call, so that its call
  // line names that call rather than where the caller last waited.
  Frame(const char* name, CalledAt caller, std::source_location where = std::source_location::current());
  ~Frame();
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
};

// Record the line the innermost routine is executing (called by the
// platform's entry points with their caller's location).
void note_line(std::source_location where = std::source_location::current());
void note_line(int line);

// For as long as an input wait runs, the innermost routine is at the line
// that called the wait; afterwards at the line it was before.
class WaitLine {
 public:
  explicit WaitLine(std::source_location where);
  ~WaitLine();
  WaitLine(const WaitLine&) = delete;
  WaitLine& operator=(const WaitLine&) = delete;

 private:
  int before_;
};

// The active routines, innermost first.
std::vector<FrameInfo> call_stack();
// Name and line of the innermost routine ("" and 0 when none).
std::string current_routine();
int current_line();
// Drop every frame (tests).
void reset_frames();

}  // namespace rt
