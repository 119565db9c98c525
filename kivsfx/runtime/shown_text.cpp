// The filter of text shown on the console.
#include "runtime/shown_text.h"

#include <cstring>

#include "platform/console_io.h"
#include "platform/files.h"  // PathCapacity

int CopyShown(const char* text, int length, char* shown, int capacity) {
  int out = 0;
  for (int i = 0; i < length;) {
    ConsoleChar c = ConsoleCharAt(text + i, length - i);
    int size = c.control < 0 ? c.size : 1;
    if (out + size > capacity - 1) break;
    if (c.control < 0) std::memcpy(shown + out, text + i, static_cast<std::size_t>(size));
    else shown[out] = '?';
    out += size;
    i += c.size;
  }
  shown[out] = '\0';
  return out;
}

const char* ShownName(const char* name) {
  static char ring[4][PathCapacity];
  static int slot;
  slot = (slot + 1) & 3;
  CopyShown(name, static_cast<int>(std::strlen(name)), ring[slot], PathCapacity);
  return ring[slot];
}

int UpperOem(int c) { return UpperConsoleChar(c); }

bool EqualsNoCase(const char* a, const char* b) {
  for (;; a++, b++) {
    if (UpperOem(static_cast<unsigned char>(*a)) != UpperOem(static_cast<unsigned char>(*b))) return false;
    if (*a == '\0') return true;
  }
}
