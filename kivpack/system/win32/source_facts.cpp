#include "system/source_facts.h"

#include "archive/format.h"
#include "platform/dos_time.h"
#include "system/win32/wide.h"

const bool HostIsWindows = true;

std::size_t RootLength(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z')) return 2;
  if (path.size() >= 2 && path[0] == '/' && path[1] == '/') {
    std::size_t server_end = path.find('/', 2);
    std::size_t share_end = server_end == std::string::npos ? std::string::npos : path.find('/', server_end + 1);
    return share_end == std::string::npos ? path.size() : share_end;
  }
  return 0;
}

namespace {

// The DOS attributes that an archive keeps: the others (compressed,
// encrypted, a reparse point, ...) say how the file is kept, not what it is.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE;

bool IsReparsePoint(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The facts common to a handle's information and a folder's listing.
void FillFacts(DWORD attributes, std::uint64_t size, const FILETIME& written, bool disk_file, SourceFacts& facts) {
  facts = {};
  bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  facts.kind = folder ? SourceKind::Folder : disk_file ? SourceKind::File : SourceKind::Other;
  facts.other_kind = "a device";
  facts.size = size;
  facts.mtime_seconds = UnixSeconds(written);
  facts.mtime_ns = UnixNanoseconds(written);
  facts.attributes = attributes & KeptAttributes;
  // As a Unix-like host would see the file: a folder, or a file that its
  // owner may write unless it is read-only.
  bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  facts.mode = folder ? 0040755 : read_only ? 0100444 : 0100644;
}

}  // namespace

// The handle follows links and junctions to what they lead to, as POSIX
// kivpack follows symbolic links; the file's identity (its volume and index)
// tells a folder that the walk has already entered.  Opening for the
// attributes alone never conflicts with another program's hold on a file.
LookOutcome LookAtSource(const std::string& path, SourceFacts& facts, std::string& message) {
  const std::wstring wide = Wide(path);
  HANDLE file = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (IsReparsePoint(wide)) {
      if (error == ERROR_CANT_RESOLVE_FILENAME) return LookOutcome::Loops;
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return LookOutcome::LeadsNowhere;
    }
    message = path + ": " + ErrorText(error);
    return LookOutcome::Failed;
  }
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(file, &info) != 0;
  DWORD error = GetLastError();
  bool disk_file = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  if (!known) {
    message = path + ": " + ErrorText(error);
    return LookOutcome::Failed;
  }
  FillFacts(info.dwFileAttributes, (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
            info.ftLastWriteTime, disk_file, facts);
  facts.identity = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return LookOutcome::Found;
}

// The listing gives each file's attributes, size and time: a file that is no
// link needs no look of its own (a folder needs one, for its identity).
bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries, std::string& message) {
  std::wstring pattern = Wide(path);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    message = path + ": " + ErrorText(error);
    return false;
  }
  do {
    const wchar_t* name = found.cFileName;
    if (lstrcmpW(name, L".") == 0 || lstrcmpW(name, L"..") == 0) continue;
    FolderEntry entry{Utf8(name), false, {}};
    DWORD attributes = found.dwFileAttributes;
    if ((attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0) {
      entry.facts_known = true;
      FillFacts(attributes, (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow,
                found.ftLastWriteTime, true, entry.facts);
      entry.facts.identity_known = false;
    }
    entries.push_back(std::move(entry));
  } while (FindNextFileW(search, &found));
  DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) {
    message = path + ": " + ErrorText(error);
    return false;
  }
  return true;
}

// The local time as the module sets it back (LocalFileTimeToFileTime): the
// same conversion, the other way.
std::uint32_t DosTimeOf(long long unix_seconds) {
  const std::uint32_t earliest = PackDosTime({DosEpochYear, 1, 1, 0, 0, 0});
  constexpr long long SecondsFrom1601To1970 = 11644473600;
  if (unix_seconds < -SecondsFrom1601To1970) return earliest;
  std::uint64_t ticks = static_cast<std::uint64_t>(unix_seconds + SecondsFrom1601To1970) * 10000000;
  FILETIME utc{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}, local;
  SYSTEMTIME t;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &t) || t.wYear < DosEpochYear)
    return earliest;
  if (t.wYear > DosLastYear) t.wYear = DosLastYear;
  return PackDosTime({t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond});
}
