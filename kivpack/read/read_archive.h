// kivpack's reading verbs: list, test and extract an archive, a
// self-extracting program or the first volume of a set, with the module's own
// reader, decoder, cipher and extraction, in this process.  kivpack never runs
// the program it reads.
#pragma once

#include "read/read_state.h"

// Runs the verb and returns kivpack's exit status (ReadStatus).  A fatal end
// inside the module's code ends the process with the same statuses.
int ReadArchive(const ReadOptions& options);
