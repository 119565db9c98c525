// A packing run, from the request to the exit status: the entries collected,
// everything else the archive takes read in one place (the module, the
// archive and entry comments, the password), the archive written and the run
// summed up.
#pragma once

#include "write/pack_state.h"

// Packs as options say and returns the run's exit status (0 done, 1 done with
// a file left out or another warning, 2 failed: terminal/messages.h).
int RunPacking(const PackOptions& options);
