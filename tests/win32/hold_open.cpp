// hold_open FILE PROGRAM [ARGS...]: runs PROGRAM while FILE is held open
// with no sharing at all, as an editor or a database holds its file, and
// ends with its status.  A Windows program of the tests, built with the
// cross compiler.
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <string>

int main() {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 3) return 125;
  HANDLE held = CreateFileW(args[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 126;
  // The program's command line: each argument quoted, none of the tests'
  // holding a quote or ending in a backslash.
  std::wstring line;
  for (int i = 2; i < count; i++) line += (i > 2 ? L" \"" : L"\"") + std::wstring(args[i]) + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) return 127;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 127;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(held);
  return static_cast<int>(status);
}
