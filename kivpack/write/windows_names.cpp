/*
 * Tests stored names against the rules for Windows file names by their bytes alone, without asking
 * the system. A name is split at '/' and refused as soon as one component is; the ASCII test
 * stands apart.
 */
#include "write/windows_names.h"

#include <cstring>

bool WindowsRefusesComponent(const std::string& component) {
  if (component.empty()) return true;
  bool dots_and_blanks = true;
  for (char c : component) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || std::strchr(":<>\"|?*", c) != nullptr) return true;
    if (c != '.' && c != ' ') dots_and_blanks = false;
  }
  if (dots_and_blanks || component.back() == '.' || component.back() == ' ') return true;
  // The device names hold with any extension, and blanks before the dot.
  std::size_t base = component.find('.');
  if (base == std::string::npos) base = component.size();
  while (base > 0 && component[base - 1] == ' ') base--;
  // "con .txt" comes down to base 3 and is refused as CON, while "console" has base 7 and passes.
  if (base != 3 && base != 4) return false;
  std::string upper;
  for (std::size_t i = 0; i < base; i++) {
    char c = component[i];
    upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (base == 3) return upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL";
  // The digit is read before the cut to three letters; COM0 passes.
  bool numbered = upper[3] >= '1' && upper[3] <= '9';
  upper.resize(3);
  return numbered && (upper == "COM" || upper == "LPT");
}

bool WindowsRefusesName(const std::string& name) {
  // The bound lets i equal the size, so "a/" ends in an empty component and is refused, as is an
  // empty name.
  for (std::size_t i = 0; i <= name.size();) {
    std::size_t end = name.find('/', i);
    if (end == std::string::npos) end = name.size();
    if (WindowsRefusesComponent(name.substr(i, end - i))) return true;
    i = end + 1;
  }
  return false;
}

bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
