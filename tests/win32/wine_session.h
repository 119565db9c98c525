// The Wine session that the tests of Windows programs share: one prefix,
// made by whichever test gets there first, and a server kept ready.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

// A French system: ANSI code page 1252, OEM code page 850.
std::vector<std::pair<std::string, std::string>> WineEnv();

// Makes the prefix if no test has yet, and starts the session; once per
// test program.  Fails the calling test when the prefix cannot be made.
void StartWine();

// Runs a Windows program under wine64 in directory, with standard input;
// variables of env take the place of those of WineEnv.
ProgramResult RunUnderWine(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory, const std::string& input = "",
                           const std::vector<std::pair<std::string, std::string>>& env = {});
