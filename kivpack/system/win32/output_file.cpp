#include "system/output_file.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "system/console_lines.h"
#include "system/win32/wide.h"

namespace {

// The list of files changes only inside this lock, which the break handler
// takes too: it runs on a thread of its own.
CRITICAL_SECTION files_lock;

void RemoveTempFiles() {
  for (const OutputFile& f : output_state.files)
    if (!f.temp_name.empty()) DeleteFileW(Wide(f.temp_name).c_str());
}

// Ctrl+C, Ctrl+Break, the console closed, the user logging off: the
// temporary files go (each is open, and shared for deletion: it goes when
// the process ends), and the process ends as a break ends it.
BOOL WINAPI OnConsoleControl(DWORD) {
  EnterCriticalSection(&files_lock);
  RemoveTempFiles();
  RestoreConsoleAfterBreak();
  ExitProcess(130);
}

// The file a name leads to: a link to an existing file is written through.
std::string Destination(const std::string& name) {
  std::wstring wide = Wide(name);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return name;
  HANDLE file = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return name;
  wchar_t target[32768];
  DWORD length = GetFinalPathNameByHandleW(file, target, 32768, FILE_NAME_NORMALIZED);
  CloseHandle(file);
  if (length == 0 || length >= 32768) return name;
  std::string resolved = Utf8(target, static_cast<int>(length));
  if (resolved.rfind("\\\\?\\UNC\\", 0) == 0) resolved = "\\\\" + resolved.substr(8);
  else if (resolved.rfind("\\\\?\\", 0) == 0) resolved = resolved.substr(4);
  for (char& c : resolved)
    if (c == '\\') c = '/';
  return resolved;
}

// What has the name now, if anything: a folder, a file on a disk, or a
// device (NUL, CON, a named pipe), which is written in place.
std::optional<HandleKind> ExistingAt(const std::wstring& name) {
  HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  HandleKind kind = KindOfHandle(file);
  CloseHandle(file);
  return kind;
}

// A new file beside name that no one else can write until it is renamed.
std::FILE* CreateTemporary(const std::string& name, std::string& temp_name, DWORD& error) {
  std::size_t slash = name.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; attempt++) {
    char suffix[16];
    unsigned long long stamp = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 20);
    std::snprintf(suffix, sizeof suffix, "%06llx", (stamp + static_cast<unsigned>(attempt) * 7919u) & 0xFFFFFF);
    temp_name = dir + "." + base + ".kivpack-" + suffix;
    std::wstring wide_temp = Wide(temp_name);
    // Shared for deletion: the break handler deletes it while it is open,
    // and it goes when the process ends and closes it.
    HANDLE file = CreateFileW(wide_temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      error = GetLastError();
      continue;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (stream != nullptr) return stream;
    error = ERROR_NOT_ENOUGH_MEMORY;
    if (fd >= 0) _close(fd);
    else CloseHandle(file);
    DeleteFileW(wide_temp.c_str());
    return nullptr;
  }
  return nullptr;
}

}  // namespace

void InstallCleanupHandlers() {
  InitializeCriticalSection(&files_lock);
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

// The lock is taken again by the same thread without harm.
void BlockCleanupSignals(bool block) {
  if (block) EnterCriticalSection(&files_lock);
  else LeaveCriticalSection(&files_lock);
}

bool OpenOutput(const std::string& name, std::string& message) {
  OutputFile f;
  f.name = Destination(name);
  std::wstring wide = Wide(f.name);
  std::optional<HandleKind> existing = ExistingAt(wide);
  if (existing == HandleKind::Folder) {
    message = name + ": is a directory";
    return false;
  }
  BlockCleanupSignals(true);
  DWORD error = 0;
  if (existing == HandleKind::Device) {
    f.file = _wfopen(wide.c_str(), L"wb");
    if (f.file == nullptr) message = name + ": " + std::strerror(errno);
  } else {
    f.file = CreateTemporary(f.name, f.temp_name, error);
    if (f.file == nullptr) message = name + ": " + ErrorText(error);
  }
  if (f.file != nullptr) output_state.files.push_back(f);
  BlockCleanupSignals(false);
  return f.file != nullptr;
}

// Replacing a file takes its place whole: until then the old file is there.
bool PlaceOutput(const OutputFile& f, std::string& message) {
  if (MoveFileExW(Wide(f.temp_name).c_str(), Wide(f.name).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  message = f.name + ": " + ErrorText(GetLastError());
  return false;
}

void RemoveTemporaryOutputs() {
  RemoveTempFiles();
  for (OutputFile& f : output_state.files) f.temp_name.clear();
}
