// The Wine session that the tests of Windows programs share: one prefix,
// made by whichever test gets there first, and a server kept ready.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

// A build of the Windows module and the Wine loader that runs it.
struct WindowsBuild {
  const char* name;    // for messages: "x86_64", "i686"
  std::string module;  // its kivsfx.exe
  std::string loader;  // wine64, or Wine's 32-bit loader
  // How long one run may take.  Where the machine runs no 32-bit x86 code
  // itself, the 32-bit loader runs under qemu-i386 and a run takes a minute.
  int deadline_seconds;
  // Whether the loader may run under qemu-i386: each run's starts and time
  // are printed.
  bool emulated;
};

// The x86_64 build under wine64: the same sources as the shipped program,
// the same Win32 backend and the same text, at native speed.  It serves the
// tests of the backend's behaviour; it is neither installed nor packaged.
const WindowsBuild& Win64Build();
// The program that ships, the i686 kivsfx.exe, as the 32-bit process of a
// 64-bit Windows: a few runs of its own.
const WindowsBuild& ShippedBuild();

// A French Windows: ANSI code page 1252, OEM code page 850.
std::vector<std::pair<std::string, std::string>> WineEnv();

// Whether build can be run here: its module, its loader and wine64 for the
// session are there.  When they are not, KIV_NEEDS_WINE ends the test (see
// KIV_NEEDS_TOOL).
bool WineReady(const WindowsBuild& build);
#define KIV_NEEDS_WINE(build) \
  KIV_NEEDS_TOOL(WineReady(build), std::string("needs the MinGW-w64 cross compiler and Wine for the ") + (build).name + " build")

// Makes the prefix if no test has yet, with its 32-bit half, and starts the
// session; once per test program.  Fails the calling test when the prefix
// cannot be made.
void StartWine();

// Runs call, a run of build's loader, to its end.  Wine's loader now and then
// fails to start the program at all: wine64 when it finds the address of the
// shared user data taken ("failed to map the shared user data", seen on a
// loaded machine), the 32-bit loader more often under qemu-i386.  A start
// that fails so, before the program runs (status 1, nothing on standard
// output, only the loader's lines on standard error), is made again, up to
// three times; the starts are printed when there was more than one.
ProgramResult RunStartingAgain(const WindowsBuild& build, const ProgramCall& call);
// The same for a run in a pseudo-terminal (RunInTerminal), whose steps are
// played again from the start.
ProgramResult RunInTerminalStartingAgain(const WindowsBuild& build, const ProgramCall& call,
                                         const std::vector<TerminalStep>& steps);

// Runs a Windows program under build's loader in directory, with standard
// input; variables of env take the place of those of WineEnv.  Runs it again
// when it fails to start (RunStartingAgain).
ProgramResult RunUnderWine(const WindowsBuild& build, const std::string& program,
                           const std::vector<std::string>& args, const std::string& directory,
                           const std::string& input = "",
                           const std::vector<std::pair<std::string, std::string>>& env = {});
