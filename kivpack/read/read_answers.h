// kivpack's answers to the module while it reads an archive: the run's user
// (runtime/run_user.h) that kivpack's reading verbs install.
#pragma once

#include "runtime/run_user.h"

// The module's catalogue in English on standard output, the overwrite policy
// and the password of the command line, the entries asked for, and kivpack's
// own ends of the run: its exit statuses, and 130 for a break.
extern const RunUser reading_user;
