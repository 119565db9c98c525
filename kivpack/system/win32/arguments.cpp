/*
 * Splits the process's own UTF-16 command line into UTF-8 arguments, and turns backslashes in
 * paths into '/'.
 */
#include "system/arguments.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include "system/win32/wide.h"

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 1; i < count; i++) args.push_back(Utf8(wide[i]));
  // The array and its strings are one block, freed by this single call.
  LocalFree(wide);
  return args;
}

std::string CommandLinePath(const std::string& path) {
  std::string form = path;
  for (char& c : form)
    if (c == '\\') c = '/';
  return form;
}
