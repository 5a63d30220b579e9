// The export: the merged programme of the competence written into the host
// programme table s_ipu.
//
// The host programme and the changes of the month tables are merged, checked
// against the host's units and procedures, rebuilt with the competence's
// unit values and group rows, and put in place of the competence's rows of
// s_ipu; then every table is reorganised. Two changes with one key cancel
// the export, an unknown unit or procedure ends the run, and any failure of
// the replacement (s_ipu in use, KELTIPU unreadable, a write error) cancels
// it with a message: in every one of these cases s_ipu is left as it was.
#pragma once

namespace zmab {

void EXPVUR();

}  // namespace zmab
