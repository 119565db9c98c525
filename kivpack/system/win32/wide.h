// UTF-8, kivpack's own text, and UTF-16, the Windows interfaces' own.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

// text as UTF-16; '/' becomes '\' when it is a path.
std::wstring Wide(const std::string& text, bool path = true);
// UTF-16 as UTF-8 (length -1: up to its terminating zero).
std::string Utf8(const wchar_t* text, int length = -1);
// What the system says of error, on one line, in UTF-8.
std::string ErrorText(DWORD error);
// What an open handle is: a file on a disk, a folder, or anything else (a
// device: NUL, CON, a pipe).
enum class HandleKind { File, Folder, Device };
HandleKind KindOfHandle(HANDLE handle);
// The file's own time as seconds and nanoseconds since 1970.
long long UnixSeconds(const FILETIME& time);
std::int64_t UnixNanoseconds(const FILETIME& time);
