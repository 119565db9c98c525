// Start-up facts and the end of the process on Win32.
#include "platform/process.h"

#include "platform/console_io.h"
#include "platform/pe_image.h"
#include "platform/win32/host.h"

HMODULE host_module;
EndProcessHook end_process_hook;

// The control handler runs on a thread of its own: each value is set whole
// before its flag.
static char temporary_file[MAX_PATH];
static volatile LONG temporary_file_set;
static DWORD console_input_mode;
static volatile LONG console_input_mode_set;
static void (*break_hook)();

void WatchTemporaryFile(const char* name) {
  InterlockedExchange(&temporary_file_set, 0);
  if (name == nullptr || lstrlenA(name) >= MAX_PATH) return;
  lstrcpyA(temporary_file, name);
  InterlockedExchange(&temporary_file_set, 1);
}

void WatchConsoleModes(const DWORD* saved_input_mode) {
  InterlockedExchange(&console_input_mode_set, 0);
  if (saved_input_mode == nullptr) return;
  console_input_mode = *saved_input_mode;
  InterlockedExchange(&console_input_mode_set, 1);
}

static BOOL WINAPI OnConsoleControl(DWORD) {
  if (temporary_file_set) DeleteFileA(temporary_file);
  if (console_input_mode_set) SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), console_input_mode);
  if (break_hook != nullptr) break_hook();
  ExitProcess(255);
}

void InstallBreakHandler(void (*on_break)()) {
  break_hook = on_break;
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// The headers of the program's file are mapped at its base as they are in the
// file, its first page at least.
std::uint32_t ProgramSignatureStart(FileHandle program) {
  DWORD size = GetFileSize(ToHostHandle(program), nullptr);
  return CertificateTableStart(reinterpret_cast<const unsigned char*>(host_module), 4096, size);
}

// Windows writes no core file of its own accord.
void ProtectProcessMemory() {}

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
  FlushConsole();
  if (end_process_hook != nullptr) end_process_hook(code);
  ExitProcess(static_cast<UINT>(code));
}
