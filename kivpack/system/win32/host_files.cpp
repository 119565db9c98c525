/*
 * Opens, tests and converts file names for two kinds of caller. Most functions take UTF-8 names
 * with '/' between components and go through the wide system calls, turning '\' into '/' in paths
 * the system returns. IsLink and OpenFolderForTime instead pass their bytes to the ANSI calls, and
 * ModuleFileName makes such names from UTF-8. Failures are told by a message, a zero or an empty
 * string.
 */
#include "system/host_files.h"

#include <io.h>

#include "system/source_facts.h"
#include "system/win32/wide.h"

std::FILE* OpenHostFile(const std::string& name, const char* mode) {
  return _wfopen(Wide(name).c_str(), Wide(mode, false).c_str());
}

// To be called before another system call replaces the thread's last error; HostErrorText takes
// the number back.
int LastHostError() { return static_cast<int>(GetLastError()); }

std::string HostErrorText(int error) { return ErrorText(static_cast<DWORD>(error)); }

bool IsRegularFile(const std::string& name, std::string& message) {
  // Backup semantics let a folder be opened too, so that it is reported as not a regular file
  // rather than as a failed open. Links are followed.
  HANDLE file = CreateFileW(Wide(name).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    message = name + ": " + ErrorText(GetLastError());
    return false;
  }
  bool regular = KindOfHandle(file) == HandleKind::File;
  CloseHandle(file);
  if (!regular) message = name + ": not a regular file";
  return regular;
}

// Names in the module's terms are in the OEM code page, as the module's
// start-up asked the file calls to take them (SetFileApisToOEM), with '\'
// between components.
bool IsLink(const std::string& name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool CurrentFolder(std::string& folder, std::string& message) {
  wchar_t here[32768];
  DWORD length = GetCurrentDirectoryW(32768, here);
  // When the buffer is too small, the call returns the size it needs, which the second test
  // catches.
  if (length == 0 || length >= 32768) {
    message = "the current folder: " + ErrorText(GetLastError());
    return false;
  }
  folder = Utf8(here, static_cast<int>(length));
  for (char& c : folder)
    if (c == '\\') c = '/';
  return true;
}

bool EnterFolder(const std::string& folder, std::string& message) {
  // Creates each missing level in turn, starting past the root and the character after it:
  // "C:/a/b" has a root of 2, so i starts at 3 and the parts are "C:/a" and "C:/a/b".
  for (std::size_t i = RootLength(folder) + 1; i <= folder.size(); i++) {
    if (i != folder.size() && folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    if (!CreateDirectoryW(Wide(part).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      message = part + ": " + ErrorText(GetLastError());
      return false;
    }
  }
  // ERROR_ALREADY_EXISTS is also what a plain file of that name gives, so the result is checked to
  // be a folder.
  DWORD attributes = GetFileAttributesW(Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    message = folder + ": not a folder";
    return false;
  }
  if (!SetCurrentDirectoryW(Wide(folder).c_str())) {
    message = folder + ": " + ErrorText(GetLastError());
    return false;
  }
  return true;
}

// Each folder on the way is looked at first: a link or a junction anywhere
// on it leaves the folder's time as it is.
std::uintptr_t OpenFolderForTime(const std::string& path) {
  for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
    if (IsLink(path.substr(0, end))) return 0;
    if (end == std::string::npos) break;
  }
  HANDLE folder = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  // Shifted by one so that 0 can mean no folder; CloseFolderForTime takes the one off again.
  return folder == INVALID_HANDLE_VALUE ? 0 : reinterpret_cast<std::uintptr_t>(folder) + 1;
}

void CloseFolderForTime(std::uintptr_t folder) {
  if (folder != 0) CloseHandle(reinterpret_cast<HANDLE>(folder - 1));
}

// Not the module's ProgramPath, which gives the path in the console's code
// page: kivpack's names are UTF-8 and may hold any character.
std::string ProgramFolder() {
  wchar_t self[32768];
  DWORD length = GetModuleFileNameW(nullptr, self, 32768);
  // A path cut short returns the full buffer size, and counts as a failure.
  if (length == 0 || length >= 32768) return "";
  std::string path = Utf8(self, static_cast<int>(length));
  for (char& c : path)
    if (c == '\\') c = '/';
  // Keeps the last slash, so a file name can be appended directly: "C:/bin/x.exe" gives "C:/bin/".
  return path.substr(0, path.rfind('/') + 1);
}

bool IsReadable(const std::string& name) { return _waccess(Wide(name).c_str(), 4) == 0; }

bool ModuleFileName(const std::string& name, std::string& converted) {
  // WideCharToMultiByte fails on a length of zero, so an empty name is settled here.
  if (name.empty()) {
    converted.clear();
    return true;
  }
  std::wstring wide = Wide(name, false);
  BOOL defaulted = FALSE;
  int length = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                   nullptr, &defaulted);
  // A character the OEM code page lacks refuses the whole name, since a substitute would name
  // another file; converted is then still untouched.
  if (length <= 0 || defaulted) return false;
  converted.assign(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), converted.data(), length,
                      nullptr, &defaulted);
  for (char& c : converted)
    if (c == '/') c = '\\';
  return !defaulted;
}
