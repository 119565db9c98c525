/*
 * Splits a stored name at each '/' and stops at the first component either platform check catches.
 */
#include "write/windows_names.h"

#include "platform/windows_names.h"

bool WindowsRefusesName(const std::string& name) {
  // The <= gives an empty name one empty component to check.
  for (std::size_t i = 0; i <= name.size();) {
    std::size_t end = name.find('/', i);
    if (end == std::string::npos) end = name.size();
    const char* component = name.data() + i;
    const int length = static_cast<int>(end - i);
    if (WindowsRefusesComponent(component, length) || WindowsTrimsComponent(component, length)) return true;
    i = end + 1;
  }
  return false;
}
