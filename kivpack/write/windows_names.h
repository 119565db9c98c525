// Names that Windows will not create as they are stored: the Windows module
// refuses them at extraction (see IsCreatableComponent in its file layer), so
// kivpack warns when it packs them for that module.
#pragma once
#include <string>

// Whether Windows refuses a component of a name, or would change it: an old
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9) with any extension, a ':'
// (a drive or an alternate stream), a component of dots and blanks only, a
// trailing dot or blank (dropped by the system), a character that Windows
// names cannot hold (< > " | ? * and control characters).
bool WindowsRefusesComponent(const std::string& component);
// Whether it refuses any component of a stored name ('/' between them).
bool WindowsRefusesName(const std::string& name);
// Whether every byte of text is ASCII.
bool IsAscii(const std::string& text);
