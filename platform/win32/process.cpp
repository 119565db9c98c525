// Start-up facts and the end of the process on Win32.
#include "platform/process.h"

#include "platform/win32/host.h"

HMODULE host_module;
EndProcessHook end_process_hook;

void InitHost(int, char**) {
  // Names typed at the console and names stored in archives are in the OEM
  // code page: the file system is asked to take them so.
  SetFileApisToOEM();
  host_module = GetModuleHandleA(nullptr);
}

// The command line as the system keeps it, program path included: a '/' in
// that path counts as a switch start, as it always has for this program.
const char* RawCommandLine() { return GetCommandLineA(); }

bool ProgramPath(char* buffer, unsigned size) {
  DWORD length = GetModuleFileNameA(nullptr, buffer, size);
  // A result as long as the buffer means the path was cut.
  return length != 0 && length < size;
}

void EndProcess(int code) {
  if (end_process_hook != nullptr) end_process_hook(code);
  ExitProcess(static_cast<UINT>(code));
}
