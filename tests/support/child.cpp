/*
 * Runs a test piece in a forked child and polls for its end against a deadline; within turns that
 * outcome into test expectations. The child's exit code carries the verdict: 0 passed, 1 a gtest
 * check failed, 2 an exception escaped.
 */
#include "support/child.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace scn {

ChildEnd run_in_child(double seconds, const std::function<void()>& body) {
  // Flushed before fork so that buffered output is not written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return {};
  }
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (...) {
      code = 2;
    }
    // A failed check outranks an escaped exception: code 1 replaces 2.
    if (::testing::Test::HasFailure()) code = 1;
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(code);
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  ChildEnd result;
  int status = 0;
  for (;;) {
    // Non-blocking wait polled every 5 ms, so the deadline can be checked between polls.
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      result.in_time = true;
      break;
    }
    // At the deadline the child is killed and then reaped, so no zombie is left; in_time stays
    // false.
    if (std::chrono::steady_clock::now() >= end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

void within(double seconds, const std::function<void()>& body) {
  const ChildEnd end = run_in_child(seconds, body);
  EXPECT_TRUE(end.in_time) << "still running after " << seconds << " s: killed (a loop that does not end?)";
  // Signal and exit code mean something only when the child ended on its own.
  if (end.in_time) {
    EXPECT_EQ(end.signal, 0) << "ended by signal " << end.signal;
    EXPECT_EQ(end.exit_code, 0) << "a check failed in the child (see above)";
  }
}

}  // namespace scn
