// The export: the merged programme of the competence written into the host
// programme table s_ipu.
#pragma once

namespace zmab {

void EXPVUR();

}  // namespace zmab
