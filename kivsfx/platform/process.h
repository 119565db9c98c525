// The process: start-up facts and the end.
#pragma once
#include <cstdint>

#include "platform/files.h"  // FileHandle

// Prepares the host for the run: the character set of names and console text.
void InitHost(int argc, char** argv);

// A break of the run (Ctrl+C, a request to terminate, the terminal hanging
// up) ends the process with status 255: the temporary output file is removed,
// console modes are restored, and on_break runs first.  on_break runs where a
// signal handler does: it may only write memory.
void InstallBreakHandler(void (*on_break)());

// The raw command line in which the switch is looked for.
const char* RawCommandLine();

// The program's own file path, at most size - 1 bytes; false when unknown or
// longer, never cut.
bool ProgramPath(char* buffer, unsigned size);

// Where the certificate table of the program's own file, open as program,
// begins when the program is a signed Windows program, or 0: the rule of
// platform/pe_image.h.
std::uint32_t ProgramSignatureStart(FileHandle program);

// Keeps what the process holds (the password) out of core dumps and away from
// debuggers attached later.
void ProtectProcessMemory();

// Ends the process with code.  Test and fuzz builds may install a hook that
// leaves by other means (a long jump back into the harness).
using EndProcessHook = void (*)(int code);
extern EndProcessHook end_process_hook;
[[noreturn]] void EndProcess(int code);
