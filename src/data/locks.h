// Whole-file locks with endless retry, the append retry, and the union of
// the two month tables.
#pragma once

#include <initializer_list>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/keys.h"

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
// A table that a long piece of work turns to again and again: selected by
// its alias the first time and by its work area after (the tables stay
// where they were opened while the work runs; finding an alias costs a
// search of the areas).
class WorkTable {
 public:
  explicit WorkTable(const char* alias) : alias_(alias) {}
  void select();
  // Selected, its whole-file lock taken (waiting for it) and its first
  // order controlling.
  void lock(std::source_location called_at = std::source_location::current());
  const char* alias() const { return alias_; }

 private:
  const char* alias_;
  int number_ = 0;
};

// A table sought again and again by the key of its first order, the key's
// fields found at the first seek: under the table's whole-file lock when
// `locked`, read as it stands otherwise.
class SoughtTable {
 public:
  SoughtTable(const char* alias, std::initializer_list<std::string_view> key_fields, bool locked)
      : table_(alias), fields_(key_fields), locked_(locked) {}
  // The whole key of these values (each cut or padded to its field).
  bool seek(std::initializer_list<std::string_view> values,
            std::source_location called_at = std::source_location::current());
  void select() { table_.select(); }

 private:
  WorkTable table_;
  std::vector<std::string_view> fields_;
  bool locked_;
  std::optional<KeyLayout> key_;
};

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
