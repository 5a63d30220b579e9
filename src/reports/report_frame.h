// What reports 100 and 200 do around their own rows: the opening prompts,
// the page heading's first lines, and the writing of the pages unit by unit.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>

namespace zmab {

// The opening: the page state made new, the installation's name for the
// headings, the unit prompt, the report's tables and the screen-or-printer
// prompt. The output (1 screen, 2 printer) and the unit filter as the prompt
// gave it; output 0 when the report ends here, every table closed.
struct ReportStart {
  int output = 0;
  std::string filter;  // "999999", six digits, or a unit's seven characters
  bool all_units() const { return filter == "999999"; }
};
ReportStart open_report(const std::string& number, std::initializer_list<const char*> tables);

// The pages: "Sem Registro de Alteraçäo." when nothing is selected;
// otherwise the output opened, one unit written at a time while the
// selection lasts, the output ended (shown in the viewer or ejected). Every
// table is closed at the end, and only then is a printer that failed told.
// after_units writes what follows the last unit.
void write_pages(int output, bool any, const std::function<bool()>& in_selection,
                 const std::function<void()>& write_unit, const std::function<void()>& after_units = {});

// The first four lines of a page: the secretariat and the page number, the
// team and today's date, the title, the installation and the competence.
void page_heading(const std::string& title);

// The page number of a page heading: right-aligned in three characters up to
// 999, with all its digits from 1000 on (the heading line grows by a column).
std::string page_number(int page);

// A line after the last one printed, from the first column.
void next_line(const std::string& text);

}  // namespace zmab
