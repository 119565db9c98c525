// Locales made for the tests with localedef, from the sources of Debian's
// locales package, in one folder of the build that the tests share: a run
// takes them with LOCPATH set to TestLocalesPath().  The system need have
// none installed.
#pragma once
#include <string>

const char* TestLocalesPath();

// Makes the locale name (say "ja_JP.SJIS") from the locale source (ja_JP)
// and the character map (SHIFT_JIS), unless it is made already; true when it
// is there.  Test programs running at once make each locale once.
bool MakeTestLocale(const std::string& name, const std::string& source, const std::string& charmap);
