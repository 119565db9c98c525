#include "support/locales.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/process.h"

const char* TestLocalesPath() { return TEST_LOCALES_PATH; }

bool MakeTestLocale(const std::string& name, const std::string& source, const std::string& charmap) {
  const std::string made = std::string(TEST_LOCALES_PATH) + "/" + name;
  if (Exists(made + "/LC_CTYPE")) return true;
  mkdir(TEST_LOCALES_PATH, 0755);
  int lock = open(TEST_LOCALES_PATH "/.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock < 0) return false;
  flock(lock, LOCK_EX);
  // A character map that lacks some of the source's characters, or one that
  // is no superset of ASCII (Shift_JIS), draws warnings: -c writes the locale
  // all the same, and its folder tells whether it was made.
  if (!Exists(made + "/LC_CTYPE"))
    RunProgram({"/usr/bin/localedef", {"-c", "-i", source, "-f", charmap, made}, "", "", {}, 120});
  flock(lock, LOCK_UN);
  close(lock);
  return Exists(made + "/LC_CTYPE");
}
