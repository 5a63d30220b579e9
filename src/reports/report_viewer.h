// The report-file viewer: a report written to arquivos\relNNN.doc shown in
// a table browser, with a position indicator in the outer columns.
#pragma once

#include <string>

namespace zmab {

void TELA(const std::string& file);
int DBPAG(int mode, int column);

}  // namespace zmab
