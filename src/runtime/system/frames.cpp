/*
 * Keeps the platform's call stack. Each Frame pushes its routine's name with the line where it was
 * built and pops on destruction. note_line rewrites the innermost frame's line, which WaitLine
 * sets for a wait and restores afterwards.
 */
#include "runtime/system/frames.h"

#include "runtime/platform.h"

namespace rt {
namespace {
CallStack& stack() { return platform().call_stack; }
}  // namespace

Frame::Frame(const char* name, std::source_location where) {
  stack().push_back({name, static_cast<int>(where.line())});
}

Frame::Frame(const char* name, CalledAt caller, std::source_location where) {
  // Noted before the push, so the line lands on the caller's frame and not on the new one.
  note_line(caller.where);
  stack().push_back({name, static_cast<int>(where.line())});
}

Frame::~Frame() {
  // Guarded so that a frame outliving reset_frames pops nothing.
  if (!stack().empty()) stack().pop_back();
}

void note_line(std::source_location where) { note_line(static_cast<int>(where.line())); }

void note_line(int line) {
  if (!stack().empty()) stack().back().line = line;
}

WaitLine::WaitLine(std::source_location where) : before_(current_line()) { note_line(where); }

WaitLine::~WaitLine() { note_line(before_); }

std::vector<FrameInfo> call_stack() { return {stack().rbegin(), stack().rend()}; }

std::string current_routine() { return stack().empty() ? std::string() : stack().back().name; }

int current_line() { return stack().empty() ? 0 : stack().back().line; }

void reset_frames() { stack().clear(); }

}  // namespace rt
