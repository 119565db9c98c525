// Which names Windows will not take as they are given: pure rules over the
// bytes of one component, no host call.  The Windows backend refuses such
// components at extraction (IsCreatableComponent), and kivpack warns when it
// packs them for the Windows module.  Only ASCII bytes count, so that the
// rules hold alike in the module's code page and in kivpack's UTF-8.
#pragma once

// Whether Windows refuses one component of a name, length bytes without '\'
// or '/', or makes it into something else than a file or folder of that
// folder.  It refuses a ':' (a drive or an alternate stream); the characters
// that its names cannot hold, < > " | ? * and the control characters; a
// component of dots and blanks only, whose trailing ones would be dropped
// until it climbs or names the folder itself ("...", ". ."); and the old
// device names CON, PRN, AUX, NUL, COM1-9 and LPT1-9, which stay devices in
// every folder, with any extension and blanks before it ("nul.txt",
// "COM1 .log").  An empty component is a doubled separator, which it takes.
// Always inlined: the Windows backend's IsCreatableComponent is this rule,
// and a call between the two would cost the module bytes.
[[gnu::always_inline]] inline bool WindowsRefusesComponent(const char* component, int length) {
  bool dots_and_blanks = true;
  for (int i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(component[i]);
    // A bit for each of " * : < > ? among the characters from 0x20 to 0x3F.
    if (c < 0x20 || c == '|' || (c >> 5 == 1 && (0xD4000404u >> (c & 31) & 1))) return true;
    if (c != '.' && c != ' ') dots_and_blanks = false;
  }
  if (dots_and_blanks) return length != 0;
  int base = 0;
  while (base < length && component[base] != '.') base++;
  while (base > 0 && component[base - 1] == ' ') base--;
  // CON, PRN, AUX and NUL; COM and LPT with a digit from 1 to 9.  A letter
  // without its 0x20 bit is its capital; no other byte becomes one.
  static const char devices[] = "CONPRNAUXNULCOMLPT";
  int first = 0, end = 12;
  if (base == 4 && component[3] >= '1' && component[3] <= '9') first = 12, end = 18;
  else if (base != 3) return false;
  for (int d = first; d < end; d += 3) {
    int i = 0;
    while (i < 3 && (component[i] & ~0x20) == devices[d + i]) i++;
    if (i == 3) return true;
  }
  return false;
}

// Whether Windows drops trailing dots and blanks of a component that it
// takes: "read.me." is made as "read.me".  The module extracts it under that
// shorter name; kivpack warns of it.
inline bool WindowsTrimsComponent(const char* component, int length) {
  return length > 0 && (component[length - 1] == '.' || component[length - 1] == ' ');
}
