// The state of a run, in one owner with one reset.
//
// The screens exchange state through run-wide variables: the routines that
// menus, hot keys and valid-conditions call take no parameters, and find
// here the competence, the user, the entry kind, the menu choices, the
// progress counter, the grid of the entry screens. The values the screens'
// forms are bound to and the page state of the reports live here too, so
// that a new run (and every test) starts from fresh values with reset_run()
// and nothing else; so does what a routine keeps to save work (the host
// programme's rows).
#pragma once

#include <string>

#include "base/grid.h"
#include "base/kept_work.h"

namespace zmab {

struct RunState {
  // Fixed values of the release.
  std::string WVERSAO = "ZMAB043A220523";  // version; its first 8 characters are stamped in VERSAO

  // Start of a run.
  std::string WDATREF;                         // competence, year then month ("202304")
  std::string WMESANO;                         // month then two-digit year ("0423"): month tables' suffix
  std::string WANO;                            // two-digit year ("23"): group-name table's suffix
  std::string WCODGST;                         // the installation's management condition (SS_CONDIC)
  int WMNIVACE = 0;                            // access level of the logged-in user; 0 until the login
  std::string WNMEUSU = std::string(15, ' ');  // login name; 15 blanks until the login
  std::string WTIPDIG = "   ";                 // entry kind: "MAB", "FEC" ("PES" in the enquiry)

  // Menu bar.
  std::string WCOR42;                  // colour of the menu bar and the message line
  int WOPCAO0 = 0;                     // last or highlighted choice of the menu bar
  int WOPCAO30 = 0;                    // ... of the report menu
  int WOPCAO5 = 0;                     // ... of the utility menu
  int WMOSTRA = 0;                     // progress counter of PROCESSA
  std::string WTELM1, WTELM2, WTELM5;  // saved screens

  // Reports.
  std::string WTIPCAD;  // report number "100" or "200"

  // Entry screens.
  bool WACHOICE = true;  // the totals routines show their lists (false: silent refresh)
};

// The page state of the report being written (reports 100 and 200).
struct ReportWork {
  std::string WMESALFA;      // the competence's month name
  int WPAG = 0;              // the page being written; 0 before the first
  bool WPULA = false;        // the next unit starts a new page
  std::string installation;  // the installation's name, for the headers
  std::string unit_line;     // the unit line of report 200's header
};

// The values the screens' forms are bound to, and what a screen keeps from
// one call to the next within a run.
struct FormValues {
  std::string WCONF;  // answer of a yes/no question

  std::string WANMEUSU;  // the login's user name

  // The user registry's form, its search text, and the record a change is
  // made on (0 while adding a user or outside the form) with the user name
  // it had.
  std::string WNMEFNC, WNMEUSO, WNMRTLF, WNMRCPF;
  double WNIVACE = 0, WCODMNC = 0;
  bool WALTERA = false;
  std::string registry_search;
  long registry_edited = 0;
  std::string registry_edited_name;

  std::string lookup_search;  // the look-up browses' search text

  // The procedure enquiry's prompt, and the number and digit its check last
  // let through.
  double WCODPRC = 0, WDIGPRC = 0, WPESPRC = 0;
  double enquiry_checked_code = -1, enquiry_checked_digit = -1;

  std::string WXXXUNI;  // the reports' unit prompt
  int WPRN = 1;         // screen (1) or printer (2)
  double WLIN = 30;     // the report viewer's indicator row
};

// Everything a run holds between the routines that use it.
struct Run {
  RunState vars;
  Grid grid;
  ReportWork report;
  FormValues forms;
  KeptByRun kept;
};

Run& the_run();
RunState& run();
ReportWork& report_work();
FormValues& form_values();
// A fresh run: every variable, the grid, the reports' work, the forms'
// values and the work kept as a run starts with them, and the platform's
// part too (rt::reset_platform(): every table closed, no printer file, no
// form field pending; what the run was given before it began stays). The
// start of a run and every test.
void reset_run();

}  // namespace zmab
