// The process: start-up facts and the end.
#pragma once

// Prepares the host for the run: the character set of names and console text.
void InitHost(int argc, char** argv);

// The raw command line in which the switch is looked for.
const char* RawCommandLine();

// The program's own file path, at most size - 1 bytes; false when unknown.
bool ProgramPath(char* buffer, unsigned size);

// Ends the process with code.  Test and fuzz builds may install a hook that
// leaves by other means (a long jump back into the harness).
using EndProcessHook = void (*)(int code);
extern EndProcessHook end_process_hook;
[[noreturn]] void EndProcess(int code);
