// A watch on the run-time errors of a piece of work.
//
// Work that must not pass a failure for success (a replacement of the host
// programme, rows kept for the run) watches the errors raised while it
// runs: the handler in force still answers each one as it would have, and
// comes back when the watch ends.
#pragma once

#include <optional>

#include "runtime/system/errors.h"

namespace zmab {

class ErrorWatch {
 public:
  ErrorWatch();
  ~ErrorWatch();
  ErrorWatch(const ErrorWatch&) = delete;
  ErrorWatch& operator=(const ErrorWatch&) = delete;

  // An error was raised, whatever the answer (a retried read may have
  // given other rows than a read that never failed).
  bool raised() const { return raised_; }
  // An error ended its operation without effect: the handler let it pass
  // quietly or the user answered "Default". The first such one.
  bool failed() const { return first_.has_value(); }
  const std::optional<rt::ErrorRecord>& first() const { return first_; }

 private:
  rt::ErrorHandler previous_;
  bool raised_ = false;
  std::optional<rt::ErrorRecord> first_;
};

}  // namespace zmab
