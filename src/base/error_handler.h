// The run-time error handler of the whole program.
//
// Open, read and unsupported-operation errors fail quietly (the next use of
// the table then raises an error that is shown); a division by zero gives 0;
// an append-lock error that allows a default sets the network-error flag.
// Every other error is shown in an alert offering "Quit", plus "Retry" and
// "Default" where the error allows them. "Quit" shows the error page,
// writes arquivos\erro.doc and ends the run with exit code 1; errors raised
// after it, while the run ends (the tables closed), fail quietly, and the page
// and the file keep the error the user quit on.
#pragma once

#include <string>

#include "runtime/system/errors.h"

namespace zmab {

// Install DEFERROR as the handler of every run-time error (of a new run).
void ERRORSYS();
rt::ErrorAnswer DEFERROR(const rt::ErrorRecord& error);
// The description line of an error.
std::string ERRORMESSAGE(const rt::ErrorRecord& error);

}  // namespace zmab
