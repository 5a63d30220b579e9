// Run-time errors of the platform layer.
//
// Every failure of a platform operation (a table that will not open, a
// damaged file, a division by zero, ...) is described by an ErrorRecord and
// handed to the one handler installed for the run. The handler answers
// retry, fail or a value; the operation then repeats, ends without effect,
// or takes the value as its result. A handler may also end the run
// (rt::end_run), which unwinds the whole program.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace rt {

// General codes: the kinds of error. The handler tests the first five.
enum GeneralCode : int {
  kErrZeroDiv = 5,       // division or remainder by zero
  kErrCreate = 20,       // a file could not be created
  kErrOpen = 21,         // a file could not be opened (missing, refused)
  kErrClose = 22,        // a file could not be closed
  kErrRead = 23,         // a file could not be read
  kErrWrite = 24,        // a file could not be written (disk full, removed)
  kErrDamaged = 26,      // a table or index whose structure is wrong
  kErrUnsupported = 30,  // an operation the table does not support
  kErrNoArea = 35,       // a table operation on a work area with no table
  kErrDupAlias = 36,     // an alias already in use in another work area
  kErrNoField = 37,      // a field name the table does not have
  kErrNoOrder = 38,      // an order number with no index behind it
  kErrBadKey = 39,       // an index key expression the engine cannot evaluate
  kErrAppendLock = 40,   // the append lock could not be had
  kErrExclusive = 41,    // an operation that needs exclusive use (pack, zap)
  kErrLocked = 42,       // a write without the lock it needs
  kErrTooWide = 43,      // a number too wide for the field it was to be written into
};

struct ErrorRecord {
  int gen_code = 0;                        // kind of error (GeneralCode)
  int os_code = 0;                         // errno of the failed call; 0 when none
  int severity = 2;                        // above 1 an error, else a warning
  std::optional<std::string> subsystem;    // platform layer that raised it
  std::optional<int> sub_code;             // number within that layer
  std::optional<std::string> description;  // what went wrong, for people
  std::string filename;                    // file concerned, or empty
  std::string operation;                   // operation or variable concerned
  bool can_retry = false;                  // the operation may be tried again
  bool can_default = false;                // the operation may simply fail
};

enum class ErrorAction { Retry, Fail, Value };

struct ErrorAnswer {
  ErrorAction action = ErrorAction::Fail;
  double value = 0;  // the operation's result, for ErrorAction::Value
};

using ErrorHandler = std::function<ErrorAnswer(const ErrorRecord&)>;

// Install the handler of every run-time error (the previous one is replaced).
void set_error_handler(ErrorHandler handler);
// The handler installed now (empty when none), so that a routine can watch
// the errors of a piece of work and then put it back.
ErrorHandler error_handler();

// Hand an error to the handler and return its answer. Without a handler an
// error that allows a default fails quietly and any other one throws
// UnhandledError (so a test that forgets a handler sees the fault).
ErrorAnswer raise_error(const ErrorRecord& error);

struct UnhandledError {
  ErrorRecord error;
};

// Arithmetic through the handler: a zero divisor raises kErrZeroDiv and the
// handler's value is the result.
double divide(double a, double b);
double remainder(double a, double b);

}  // namespace rt
