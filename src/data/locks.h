// Whole-file locks with endless retry, the append retry, and the union of
// the two month work tables.
#pragma once

#include <initializer_list>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace zmab {

// Whole-file lock of the table in the current work area; returns only when
// it is held, retrying once a second with a beep and "Arquivo em uso.
// Aguarde." on the message line.
void FLOCK_REDE(std::source_location called_at = std::source_location::current());
// Append a blank record, retried while the engine reports the network error.
// Every append of the program goes through it: a routine never goes on to
// write fields when its new record could not be had (they would land on
// another record).
void APPEND_REDE(std::source_location called_at = std::source_location::current());
// Select a table by alias, take its whole-file lock (waiting for it), make
// its first order controlling, go to the top and seek the key (or the key
// made of these fields' values, with that table's widths).
bool seek_locked(const char* alias, const std::string& key,
                 std::source_location called_at = std::source_location::current());
bool seek_locked(const char* alias, std::initializer_list<std::pair<std::string_view, std::string_view>> parts,
                 std::source_location called_at = std::source_location::current());
// Fill TOT<mmyy> with every row of MAB<mmyy> and then of FEC<mmyy>.
void FGERTOT(std::source_location called_at = std::source_location::current());

}  // namespace zmab
