// The two entry screens and the routines they share.
#pragma once

#include <string>

#include "runtime/keyboard/keyboard.h"

namespace zmab {

// Programme entry (MAB<mmyy>) and elective-surgery entry (FEC<mmyy>).
void DIGMAB();
void DIGFEC();

// The tables of an entry screen, and the load of the unit in grid().WCODUNI
// (scratch programme, grid, silent panel); the number of rows loaded. The
// screens run these themselves; the benchmark times them.
void open_entry_tables(bool elective);
int load_unit(bool elective);

// Hot-key sets of the two grids.
void ATVFUN();
void DESFUN();
void FATVFUN();
void FDESFUN();

// Grid item save (quantity cells) and deletion (Alt+C).
bool HFGETZER();
bool HFFGETZER();
bool HFDELVET(const rt::kb::HotKeyCall& call);

// The municipal scratch programme MUNIPU for the unit being entered. The
// own table's rows of the unit are left out (the grid holds them); the
// month changes replace host rows by the rule of changes_replace, the own
// table with the financing types given here, except the unit's own host
// rows, which the screen's sums leave out while the unit's rows in the
// grid's table replace them (the grid changes those). The host programme's
// rows are kept for the run and read again only when s_ipu changes. True
// when the host sums went into MUNIPU key by key; run by run otherwise
// (figures that the sums cannot hold exactly, a key cut to MUNIPU's
// fields).
bool rebuild_scratch(const std::string& own, const std::string& other, const std::string& own_types);

// Financing panel (silent with WACHOICE false) and the F5 list.
void FTOTPRC();
void FFTOTPRC();
void AGUARDE(const std::string& text);

// Totals by subgroup and municipal totals (F6, F7, F8) and their twins.
void FTOTGRP();
void FMUNPRC();
void FMUNGRP();
void FFTOTGRP();
void FFMUNPRC();
void FFMUNGRP();

// Services and professional activities of the unit (F4, F9), and the
// capacity check of two consultation procedures.
void FCADSRV();
void FCADATP();
std::string LCH(int activity_class);
bool CARHOR();

}  // namespace zmab
