// Making tables and moving records between files: create (from a list or a
// structure-extended table), copy to a new table, append from another table
// or from a fixed-width text file.
#pragma once

#include <string>
#include <vector>

#include "runtime/table/db.h"
#include "runtime/table/table.h"

namespace rt::db {

// Answers "" or why a field list cannot make a table.
std::string check_fields(const std::vector<FieldLayout>& layouts, std::vector<DbfField>* out);

// Writes an empty table file (replacing one nobody has open). Throws TableFault.
void create_table_file(const std::string& display, const std::string& path, const std::vector<DbfField>& fields,
                       uint8_t code_page);
// The field list of a structure-extended table.
std::vector<FieldLayout> read_structure(const std::string& display, const std::string& path);

void copy_visible(Table& from, const std::string& display, const std::string& path);
void append_from_table(Table& to, const std::string& display, const std::string& path);
void append_from_text_file(Table& to, const std::string& display, const std::string& path);

}  // namespace rt::db
