// The run: start-up, the one command, and the normal end.
#pragma once
#include "runtime/run_state.h"

[[noreturn]] void RunProgram(int argc, char** argv);
void DispatchCommand();
void ShowHelp();
// What every command needs before it starts: the decoder's input buffer,
// the CRC table and the run's state as new.
void StartRun();
void ResetRunState();

// Selects the command from the raw command line: the letter of the switch
// (any case) when it names one, else extraction.
Command SelectCommand(const char* command_line);
