// Whole-file locks with endless retry, the append retry, and the union of
// the two month work tables.
#pragma once

namespace zmab {

// Whole-file lock of the table in the current work area; returns only when
// it is held, retrying once a second with a beep and "Arquivo em uso.
// Aguarde." on the message line.
void FLOCK_REDE();
// Append a blank record, retried while the engine reports the network error.
// Every append of the program goes through it: a routine never goes on to
// write fields when its new record could not be had (they would land on
// another record).
void APPEND_REDE();
// Fill TOT<mmyy> with every row of MAB<mmyy> and then of FEC<mmyy>.
void FGERTOT();

}  // namespace zmab
