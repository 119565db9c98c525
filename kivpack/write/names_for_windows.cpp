#include "write/names_for_windows.h"

#include "platform/windows_names.h"

bool WindowsRefusesName(const std::string& name) {
  for (std::size_t i = 0; i <= name.size();) {
    std::size_t end = name.find('/', i);
    if (end == std::string::npos) end = name.size();
    if (WindowsRefusesComponent(name.data() + i, static_cast<int>(end - i))) return true;
    i = end + 1;
  }
  return false;
}

std::string NameAsWindowsMakesIt(const std::string& name) {
  std::string made;
  for (std::size_t i = 0; i <= name.size();) {
    std::size_t end = name.find('/', i);
    if (end == std::string::npos) end = name.size();
    std::size_t length = end - i;
    while (WindowsTrimsComponent(name.data() + i, static_cast<int>(length))) length--;
    if (i != 0) made += '/';
    made.append(name, i, length);
    i = end + 1;
  }
  return made;
}
