// The run-wide variables of a run.
//
// The screens exchange state through these rather than through parameters,
// as the program always has: the competence, the user, the entry kind, the
// menu choices, the progress counter. They are created by the start of a
// run and live until its end.
#pragma once

#include <string>

namespace zmab {

struct RunState {
  // Fixed values of the release.
  std::string WVERSAO = "ZMAB043A220523";  // version; its first 8 characters are stamped in VERSAO

  // Start of a run.
  std::string WDATREF;      // competence, year then month ("202304")
  std::string WMESANO;      // month then two-digit year ("0423"): month work tables' suffix
  std::string WANO;         // two-digit year ("23"): group-name table's suffix
  std::string WCODGST;      // the installation's management condition (SS_CONDIC)
  int WMNIVACE = 0;         // access level of the logged-in user; 0 until the login
  std::string WNMEUSU = std::string(15, ' ');  // login name; 15 blanks until the login
  std::string WTIPDIG = "   ";                 // entry kind: "MAB", "FEC" ("PES" in the enquiry)

  // Menu bar.
  std::string WCOR42;  // colour of the menu bar and the message line
  int WOPCAO0 = 0;     // last or highlighted choice of the menu bar
  int WOPCAO30 = 0;    // ... of the report menu
  int WOPCAO5 = 0;     // ... of the utility menu
  int WMOSTRA = 0;     // progress counter of PROCESSA
  std::string WTELM1, WTELM2, WTELM5;  // saved screens

  // Reports.
  std::string WTIPCAD;  // report number "100" or "200"

  // Entry screens.
  bool WACHOICE = true;  // the totals routines show their lists (false: silent refresh)
};

RunState& run();
// A fresh set of run-wide variables (start of a run, tests).
void reset_run();

}  // namespace zmab
