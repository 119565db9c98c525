/*
 * Converts between UTF-8 and UTF-16, words system errors, tells what a handle is and turns file
 * times into Unix time. The conversions call the system twice, first for the length and then to
 * fill a string of that size. Both time functions start from TicksSince1970, so they share one
 * epoch.
 */
#include "system/win32/wide.h"

#include <cstdint>

std::wstring Wide(const std::string& text, bool path) {
  std::wstring wide;
  // With no flags, malformed UTF-8 is replaced and does not fail the call. Empty text gives length
  // 0 and so an empty result.
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length > 0) {
    wide.resize(static_cast<std::size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  }
  if (path)
    for (wchar_t& c : wide)
      if (c == L'/') c = L'\\';
  return wide;
}

std::string Utf8(const wchar_t* text, int length) {
  if (length < 0) length = lstrlenW(text);
  std::string narrow;
  int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size > 0) {
    narrow.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
  }
  return narrow;
}

std::string ErrorText(DWORD error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string said = length == 0 ? "error " + std::to_string(error) : Utf8(text, static_cast<int>(length));
  // The system allocated this buffer, so it must be freed here, after Utf8 has copied it.
  if (text != nullptr) LocalFree(text);
  // The system ends its texts with a full stop and a line break.
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r' || said.back() == ' ' || said.back() == '.'))
    said.pop_back();
  return said;
}

// The standard information alone: the whole of a handle's information
// (GetFileInformationByHandle) includes the volume's serial number, which
// costs a request to the volume's driver.
HandleKind KindOfHandle(HANDLE handle) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return HandleKind::Device;
  FILE_STANDARD_INFO info;
  // If the query itself fails, a disk handle counts as a file.
  if (GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof info) && info.Directory)
    return HandleKind::Folder;
  return HandleKind::File;
}

// FILETIME counts 100-nanosecond ticks since 1601.
constexpr std::int64_t TicksTo1970 = 116444736000000000;
constexpr std::int64_t TicksPerSecond = 10000000;

static std::int64_t TicksSince1970(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) -
         TicksTo1970;
}

long long UnixSeconds(const FILETIME& time) {
  std::int64_t ticks = TicksSince1970(time);
  // Rounds down before 1970 too, where plain division would round towards zero: -1 tick gives
  // -(10000000 / 10000000) = -1, not 0.
  return ticks >= 0 ? ticks / TicksPerSecond : -((-ticks + TicksPerSecond - 1) / TicksPerSecond);
}

std::int64_t UnixNanoseconds(const FILETIME& time) { return TicksSince1970(time) * 100; }
