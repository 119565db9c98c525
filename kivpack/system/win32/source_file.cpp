#include "system/source_file.h"

#include "system/win32/wide.h"

namespace {

HANDLE Host(SourceHandle file) { return reinterpret_cast<HANDLE>(file.value); }

std::string Reason(DWORD error) {
  return error == ERROR_SHARING_VIOLATION ? "another program holds it open and lets no one read it" : ErrorText(error);
}

}  // namespace

// Others may go on reading, writing or even deleting the file while it is
// read, as on POSIX: what changes is noticed afterwards.
bool OpenSourceFile(const std::string& source, SourceHandle& file, bool& held_open, std::string& message) {
  HANDLE handle = CreateFileW(Wide(source).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    held_open = error == ERROR_SHARING_VIOLATION;
    message = source + ": " + Reason(error);
    return false;
  }
  held_open = false;
  if (KindOfHandle(handle) != HandleKind::File) {
    CloseHandle(handle);
    message = source + ": no longer a regular file";
    return false;
  }
  file.value = reinterpret_cast<std::intptr_t>(handle);
  return true;
}

long long ReadSourcePiece(const std::string& source, SourceHandle file, std::uint8_t* buffer, std::size_t size,
                          std::string& message) {
  DWORD got = 0;
  if (ReadFile(Host(file), buffer, static_cast<DWORD>(size), &got, nullptr)) return got;
  message = source + ": " + Reason(GetLastError());
  return -1;
}

// Size and time alone are asked for: the whole of a handle's information
// (GetFileInformationByHandle) includes the volume's serial number, which
// costs a request to the volume's driver for every file.
bool SourceUnchanged(SourceHandle file, std::uint64_t size, std::int64_t mtime_ns) {
  LARGE_INTEGER now_size;
  FILETIME written;
  return GetFileSizeEx(Host(file), &now_size) && static_cast<std::uint64_t>(now_size.QuadPart) == size &&
         GetFileTime(Host(file), nullptr, nullptr, &written) && UnixNanoseconds(written) == mtime_ns;
}

void CloseSourceFile(SourceHandle file) { CloseHandle(Host(file)); }
