#include "system/source_file.h"

#include <algorithm>
#include <vector>

#include "system/win32/wide.h"

namespace {

// Small enough for the progress line to move smoothly.
constexpr std::size_t PieceSize = 256u << 10;

bool Fail(const std::string& source, DWORD error, std::string& message) {
  message = source + ": " +
            (error == ERROR_SHARING_VIOLATION ? std::string("another program holds it open and lets no one read it")
                                              : ErrorText(error));
  return false;
}

// Whether the open file still has the size and time it was collected with.
// Size and time alone are asked for: the whole of a handle's information
// (GetFileInformationByHandle) includes the volume's serial number, which
// costs a request to the volume's driver for every file.
bool Unchanged(HANDLE file, std::uint64_t size, std::int64_t mtime_ns) {
  LARGE_INTEGER now_size;
  FILETIME written;
  return GetFileSizeEx(file, &now_size) && static_cast<std::uint64_t>(now_size.QuadPart) == size &&
         GetFileTime(file, nullptr, nullptr, &written) && UnixNanoseconds(written) == mtime_ns;
}

}  // namespace

// Others may go on reading, writing or even deleting the file while it is
// read, as on POSIX: what changes is noticed afterwards.
bool ReadSourceFile(const std::string& source, std::uint64_t size, std::int64_t mtime_ns,
                    const std::function<void(const std::uint8_t*, std::size_t)>& take, bool& changed,
                    bool& held_open, std::string& message) {
  changed = false;
  held_open = false;
  HANDLE file = CreateFileW(Wide(source).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    held_open = error == ERROR_SHARING_VIOLATION;
    return Fail(source, error, message);
  }
  FILE_STANDARD_INFO info;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) ||
      info.Directory) {
    CloseHandle(file);
    message = source + ": no longer a regular file";
    return false;
  }
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize, size + 1)));
  std::uint64_t left = size;
  for (;;) {
    // One byte more than expected tells a file that grew.
    DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(piece.size(), left + 1));
    DWORD got = 0;
    if (!ReadFile(file, piece.data(), want, &got, nullptr)) {
      DWORD error = GetLastError();
      CloseHandle(file);
      return Fail(source, error, message);
    }
    if (got == 0) break;
    std::size_t kept = got;
    if (kept > left) {
      changed = true;
      kept = static_cast<std::size_t>(left);
    }
    if (kept != 0) take(piece.data(), kept);
    left -= kept;
    if (changed) break;
  }
  if (left != 0 || !Unchanged(file, size, mtime_ns)) changed = true;
  CloseHandle(file);
  return true;
}
