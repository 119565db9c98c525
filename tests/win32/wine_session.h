// The Wine session that the tests of Windows programs share: one prefix,
// made by whichever test gets there first, and a server kept ready.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

// A French Windows: ANSI code page 1252, OEM code page 850.
std::vector<std::pair<std::string, std::string>> WineEnv();

// Whether the shipped program can be run here: the i686 module, Wine's 32-bit
// loader and the 64-bit Wine of the session are there.  When they are not,
// KIV_NEEDS_WINE ends the test (see KIV_NEEDS_TOOL).
bool WineReady();
#define KIV_NEEDS_WINE() KIV_NEEDS_TOOL(WineReady(), "needs the i686 MinGW-w64 cross compiler, wine64 and wine32")

// How long one run under Wine may take.  Where the machine cannot run 32-bit
// x86 code itself, the loader runs under qemu-i386, and a run takes a minute.
constexpr int WineDeadlineSeconds = 600;

// Makes the prefix if no test has yet, and starts the session; once per
// test program.  Fails the calling test when the prefix cannot be made.
void StartWine();

// Runs a Windows program under the 32-bit Wine in directory, with standard input;
// variables of env take the place of those of WineEnv.
ProgramResult RunUnderWine(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory, const std::string& input = "",
                           const std::vector<std::pair<std::string, std::string>>& env = {});
