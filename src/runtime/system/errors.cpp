/*
 * Hands run-time errors to the handler kept in the platform. Division and remainder go through it
 * as well, so a zero divisor becomes a BASE error that can be neither retried nor defaulted, and
 * the handler's value becomes the result.
 */
#include "runtime/system/errors.h"

#include <cmath>

#include "runtime/platform.h"

namespace rt {
namespace {
ErrorHandler& handler_slot() { return platform().error_handler; }
}  // namespace

void set_error_handler(ErrorHandler handler) { handler_slot() = std::move(handler); }

ErrorHandler error_handler() { return handler_slot(); }

ErrorAnswer raise_error(const ErrorRecord& error) {
  auto& h = handler_slot();
  if (h) return h(error);
  if (error.can_default) return {ErrorAction::Fail, 0};
  throw UnhandledError{error};
}

static double zero_divisor(const char* op) {
  ErrorRecord e;
  e.gen_code = kErrZeroDiv;
  e.subsystem = "BASE";
  e.sub_code = 1340;
  e.description = "Zero divisor";
  e.operation = op;
  e.can_default = false;
  ErrorAnswer a = raise_error(e);
  // Any answer other than Value, Retry included, yields 0; nothing is tried again here.
  return a.action == ErrorAction::Value ? a.value : 0;
}

double divide(double a, double b) {
  if (b == 0) return zero_divisor("/");
  return a / b;
}

double remainder(double a, double b) {
  if (b == 0) return zero_divisor("%");
  return std::fmod(a, b);
}

}  // namespace rt
