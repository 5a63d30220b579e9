// The pages of the help window, drawn inside the frame HELP has drawn
// (rows 6 to 39, columns 4 to 74). Titles go on the top frame line; body
// lines from column 5 in the colour in force, which HELP has set to the
// window's colour.
#pragma once

#include <string>

#include "runtime/system/clock.h"

namespace zmab::help {

void digitacao_page();
void relatorio_page();
void atualizacao_page();
void utilitario_page();
void user_page();
void backup_page();
void quantidade_page();
void viewer_page();

// The name the BACKUP would give today's copy: "M" ddmmyy ".DBF".
std::string backup_file_name(const rt::Date& day);

}  // namespace zmab::help
