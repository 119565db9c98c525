// Names that Windows will not create as they are stored, by the rules that
// the Windows module extracts by (platform/windows_names.h): kivpack warns
// when it packs them for that module.
#pragma once
#include <string>

// Whether Windows refuses a component of a stored name ('/' between them):
// the Windows module will not extract the entry.
bool WindowsRefusesName(const std::string& name);
// The name as Windows makes it, each component without the trailing dots and
// blanks that it drops ("src/dot." becomes "src/dot"); the name itself when
// it has none.
std::string NameAsWindowsMakesIt(const std::string& name);
