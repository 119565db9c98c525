// kivpack's reading verbs: list, test and extract an archive, a
// self-extracting program or the first volume of a set, with the module's own
// reader, decoder, cipher and extraction, in this process.  kivpack never runs
// the program it reads.
#pragma once

#include "read/read_answers.h"
#include "read/read_state.h"

// Runs the verb and returns kivpack's exit status (ReadStatus).  The module's
// questions go to user, and its fatal end: kivpack's own (reading_user) ends
// the process with the same statuses; a harness that must go on after a
// fatal end gives its own.
int ReadArchive(const ReadOptions& options, const RunUser& user = reading_user);
