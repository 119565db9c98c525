// The names of the volumes of a multi-volume archive.
#include "archive/volume_names.h"

#include <cstring>

#include "runtime/shown_text.h"

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// setup.exe, setup.k00, setup.k01, ... setup.k99, setup.l00.  Only a '.' in
// the file name counts, never one in a directory name: a program without an
// extension in a folder such as v1.2 still gets its own volume names.
bool AdvanceVolumeName(char* name, int capacity) {
  std::size_t length = std::strlen(name);
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; i++)
    if (name[i] == '/' || name[i] == '\\' || name[i] == ':') start = i + 1;
  char* dot = std::strrchr(name + start, '.');
  if (dot == nullptr) {
    // Room for ".kiv" and then for the digits; a name too long for them is
    // shortened rather than written past its buffer.
    if (length + 4 >= static_cast<std::size_t>(capacity)) length = static_cast<std::size_t>(capacity) - 5;
    std::memcpy(name + length, ".kiv", 5);
    dot = name + length;
  } else if (EqualsNoCase(dot + 1, "exe")) {
    std::memcpy(dot + 1, "kiv", 4);
  }
  char* e = dot + 1;  // e[0], e[1], e[2]: the three characters of the extension
  if (e[0] != '\0' && IsDigit(e[1]) && IsDigit(e[2])) {
    for (char* c = e + 2;; c--) {
      if (*c != '9') {
        (*c)++;
        break;
      }
      if (c - 1 == dot) {
        *c = 'A';
        break;
      }
      *c = '0';
    }
  } else {
    if (e[0] == '\0') {
      // No character after the '.': the extension becomes "00" behind it.
      if (dot + 3 >= name + capacity) return false;
      std::memcpy(e, "00", 3);
      return true;
    }
    if (e + 3 >= name + capacity) return false;
    std::memcpy(e + 1, "00", 3);
  }
  return true;
}
