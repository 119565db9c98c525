// The run: start-up, the one command, and the normal end.
#pragma once
#include "runtime/run_state.h"

[[noreturn]] void RunProgram(int argc, char** argv);
void DispatchCommand();
void ShowHelp();
void ResetRunState();

// Selects the command from the raw command line: the letter of the switch
// (any case) when it names one, else extraction.
Command SelectCommand(const char* command_line);
