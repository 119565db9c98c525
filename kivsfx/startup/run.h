// The run: start-up, the one command, and the normal end.
#pragma once
#include "runtime/run_state.h"
#include "runtime/run_user.h"

[[noreturn]] void RunProgram(int argc, char** argv);
void DispatchCommand();
void ShowHelp();
// A run of the module's reader and commands inside another program (kivpack's
// reading verbs): user answers it from now on, the process is guarded as the
// module's own run guards it, the run's end goes to user.end, and the run
// starts (StartRun).  The program then chooses the command and opens the
// archive itself.
void StartHostedRun(const RunUser& user);
// What every command needs before it starts: the decoder's input buffer,
// the CRC table and the run's state as new.
void StartRun();
void ResetRunState();

// Selects the command from the raw command line: the letter of the switch
// (any case) when it names one, else extraction.
Command SelectCommand(const char* command_line);
