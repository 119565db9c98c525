// Names that Windows will not create as they are stored, by the rules that
// the Windows module extracts by (platform/windows_names.h): kivpack warns
// when it packs them for that module.
#pragma once
#include <string>

// Whether Windows refuses a component of a stored name ('/' between them), or
// would drop its trailing dots or blanks.
bool WindowsRefusesName(const std::string& name);
