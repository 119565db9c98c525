// Files, names, directories, drives and memory over the Win32 calls.  Names
// are in the OEM code page (InitHost switched the file calls to it), and the
// system takes both '\' and '/' between components.
#include "platform/files.h"

#include "platform/console_io.h"
#include "platform/raw_files.h"
#include "platform/win32/host.h"
#include "platform/windows_names.h"

FileHandle OpenFile(const char* name, const char* mode) {
  // Only the first two characters count: "rb" reads; every other mode writes,
  // and none reads and writes.  'w' creates or truncates.  Others may read the
  // file while it is open, but neither write nor delete it.
  bool read_only = mode[0] == 'r' && mode[1] != '+';
  DWORD access = read_only ? GENERIC_READ : GENERIC_WRITE;
  DWORD disposition = mode[0] == 'w' ? CREATE_ALWAYS : OPEN_EXISTING;
  HANDLE h = CreateFileA(name, access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
  // The failure value, all bits set, becomes 0: absent.
  FileHandle file = reinterpret_cast<FileHandle>(h) + 1;
  ForgetFile(file);
  return file;
}

std::int64_t RawRead(FileHandle file, void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    DWORD got = 0;
    if (!ReadFile(ToHostHandle(file), static_cast<char*>(buffer) + done, static_cast<DWORD>(count - done), &got, nullptr))
      return -1;
    if (got == 0) break;
    done += got;
  }
  return static_cast<std::int64_t>(done);
}

std::size_t RawWrite(FileHandle file, const void* buffer, std::size_t count) {
  DWORD put = 0;
  if (!WriteFile(ToHostHandle(file), buffer, static_cast<DWORD>(count), &put, nullptr)) return 0;
  return put;
}

std::int64_t RawSeek(FileHandle file, std::int64_t distance, int origin) {
  static_assert(SeekBegin == FILE_BEGIN && SeekCurrent == FILE_CURRENT && SeekEnd == FILE_END,
                "the origins are the system's own numbers");
  LONG high = static_cast<LONG>(distance >> 32);
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(ToHostHandle(file), static_cast<LONG>(distance & 0xFFFFFFFF), &high, static_cast<DWORD>(origin));
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<DWORD>(high)) << 32 | low);
}

int RawClose(FileHandle file) { return CloseHandle(ToHostHandle(file)) ? 0 : 1; }

int FileFlush(FileHandle file) { return FlushFileBuffers(ToHostHandle(file)) ? 0 : -1; }

// Whether a folder on the way to name is a reparse point: a symbolic link or
// a junction, which would lead the name into another folder.  Output names
// never pass one, so that nothing is made outside the folder that the run
// extracts into, whatever links it holds.
static bool ThroughReparsePoint(const char* name) {
  char folder[MAX_PATH];
  lstrcpynA(folder, name, sizeof folder);
  for (char* p = folder + 1; *p != '\0'; p++) {
    // IsPathSeparator's test, written out: a call for each byte costs more
    // of the module's size than the module has room for.
    if (*p != '\\' && *p != '/') continue;
    const char separator = *p;
    *p = '\0';
    // The failure value has every bit set; no attribute has the top one.
    bool reparse = (GetFileAttributesA(folder) & (0x80000000 | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                   FILE_ATTRIBUTE_REPARSE_POINT;
    *p = separator;
    if (reparse) return true;
  }
  return false;
}

NameKind KindOfName(const char* name) {
  if (ThroughReparsePoint(name)) return NameFree;
  DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) return NameFree;
  // A link to a directory is a directory entry too: no file replaces it.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return NameDirectory;
  HANDLE h = CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return NameFile;
  DWORD type = GetFileType(h);
  CloseHandle(h);
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? NameDevice : NameFile;
}

bool IsPathSeparator(int c) { return c == '\\' || c == '/'; }

// The rules are Windows's own, shared with kivpack (platform/windows_names.h).
// A name whose trailing dots and blanks the system drops is made under the
// shorter name, as it always was.
bool IsCreatableComponent(const char* component, int length) {
  return !WindowsRefusesComponent(component, length);
}

FileHandle CreateTemporaryFile(const char* final_name, char* temp_name, unsigned capacity) {
  // The system's ANSI calls take full paths of MAX_PATH bytes, the zero
  // included: a longer one could never take its name.  The call itself fails
  // on one (0), or gives the room it needs.
  DWORD full = GetFullPathNameA(final_name, 0, nullptr, nullptr);
  if (full == 0 || full > MAX_PATH || ThroughReparsePoint(final_name)) return 0;
  int folder = 0;
  for (int i = 0; final_name[i] != '\0'; i++)
    if (IsPathSeparator(final_name[i])) folder = i + 1;
  if (static_cast<unsigned>(folder) + 17 > capacity) return 0;
  static unsigned serial;
  for (int attempt = 0; attempt < 100; attempt++) {
    unsigned tag = (GetCurrentProcessId() * 2654435761u) ^ (serial++ * 40503u) ^ GetTickCount();
    lstrcpynA(temp_name, final_name, folder + 1);
    FormatText(temp_name + folder, ".kivsfx-%08X", tag);
    // CREATE_NEW fails on anything that has the name, a planted link included.
    // FILE_SHARE_DELETE lets the break handler delete it while this thread
    // still has it open: it goes when the process ends and closes it.
    HANDLE h = CreateFileA(temp_name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      FileHandle file = reinterpret_cast<FileHandle>(h) + 1;
      ForgetFile(file);
      WatchTemporaryFile(temp_name);
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  }
  return 0;
}

int PlaceTemporaryFile(const char* temp_name, const char* final_name) {
  // A link put on the way since the file was made is not followed either.
  if (ThroughReparsePoint(final_name)) return -1;
  // A read-only file is replaced too, as the user agreed to.
  if (!MoveFileExA(temp_name, final_name, MOVEFILE_REPLACE_EXISTING)) {
    SetFileAttributesA(final_name, FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExA(temp_name, final_name, MOVEFILE_REPLACE_EXISTING)) return -1;
  }
  WatchTemporaryFile(nullptr);
  return 0;
}

void DiscardTemporaryFile(const char* temp_name) {
  WatchTemporaryFile(nullptr);
  SetFileAttributesA(temp_name, FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(temp_name);
}

// The attributes are DOS attributes already; permission bits of Unix-like
// hosts have no form here.  Windows sets them by name only; a handle open for
// writing keeps its access when the file becomes read-only.
void SetOpenFileAttributes(FileHandle, const char* name, std::uint32_t attributes, std::uint32_t) {
  SetFileAttributesA(name, attributes);
}

// Why the last directory creation failed, kept before any other call can
// change the thread's last error.
static DWORD make_directory_error;

int MakeDirectory(const char* path, std::uint32_t attributes, std::uint32_t) {
  if (ThroughReparsePoint(path)) {
    make_directory_error = ERROR_CANT_ACCESS_FILE;
    return -1;
  }
  if (!CreateDirectoryA(path, nullptr)) {
    make_directory_error = GetLastError();
    return -1;
  }
  if (attributes != DefaultDirectoryAttributes) SetFileAttributesA(path, attributes);
  return 0;
}

bool LastErrorIsAlreadyExists() { return make_directory_error == ERROR_ALREADY_EXISTS; }

void SetFileDosTime(FileHandle file, std::uint32_t dos_time) {
  FILETIME local, utc;
  if (!DosDateTimeToFileTime(static_cast<WORD>(dos_time >> 16), static_cast<WORD>(dos_time & 0xFFFF), &local)) return;
  if (!LocalFileTimeToFileTime(&local, &utc)) return;
  // Data still buffered would be written after the time is set, and give the
  // file the time of that write instead.
  FileFlush(file);
  SetFileTime(ToHostHandle(file), nullptr, nullptr, &utc);
}

int DriveIndexOfPath(const char* path) {
  int letter = UpperConsoleChar(static_cast<unsigned char>(path[0]));
  return letter >= 'A' && letter <= 'Z' && path[1] == ':' ? letter - 'A' : -1;
}

int CurrentDriveIndex() {
  char directory[MAX_PATH];
  DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
  // A network path (\\server\share) has no drive letter: -1.
  return length == 0 || length >= sizeof directory ? -1 : DriveIndexOfPath(directory);
}

bool IsRemovableDrive(int drive_index) {
  if (drive_index < 0 || drive_index > 25) return false;
  char root[] = "A:\\";
  root[0] = static_cast<char>('A' + drive_index);
  UINT type = GetDriveTypeA(root);
  return type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
}

void* AllocateMemory(unsigned size) {
  return reinterpret_cast<void*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, size));
}

void ReleaseMemory(void* block) {
  if (block != nullptr) GlobalFree(reinterpret_cast<HGLOBAL>(block));
}
