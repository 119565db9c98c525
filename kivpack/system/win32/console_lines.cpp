#include "system/console_lines.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/host_files.h"
#include "system/win32/wide.h"

static bool IsConsole(HANDLE handle) {
  DWORD mode;
  return GetConsoleMode(handle, &mode) != 0;
}

bool StandardErrorIsConsole() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

// The console of every Windows takes a carriage return; the line drawn
// before is rubbed out with blanks, which every console shows too.
static std::size_t drawn_length;

void DrawStatusLine(const std::string& text) {
  std::string line(1, '\r');
  line += text;
  if (text.size() < drawn_length) line.append(drawn_length - text.size(), ' ');
  drawn_length = text.size();
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void EraseStatusLine() {
  std::string line(drawn_length + 2, ' ');
  line.front() = line.back() = '\r';
  drawn_length = 0;
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// The console being asked on, for the break handler, which runs on a thread
// of its own: each value set whole before its flag.
static HANDLE asking_input;
static DWORD asking_mode;
static volatile LONG asking;

void RestoreConsoleAfterBreak() {
  if (asking) SetConsoleMode(asking_input, asking_mode);
}

// The console's own input or output: the standard handle when it is the
// console, else the console itself, as /dev/tty on POSIX.
static HANDLE ConsoleHandle(DWORD standard, const wchar_t* name) {
  HANDLE handle = GetStdHandle(standard);
  if (IsConsole(handle)) return handle;
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

static void ReleaseConsoleHandle(DWORD standard, HANDLE handle) {
  if (handle != INVALID_HANDLE_VALUE && handle != GetStdHandle(standard)) CloseHandle(handle);
}

// The line is read in UTF-16 and kept in UTF-8.
bool AskOnConsole(const char* prompt, std::string& line) {
  line.clear();
  HANDLE input = ConsoleHandle(STD_INPUT_HANDLE, L"CONIN$");
  HANDLE output = ConsoleHandle(STD_ERROR_HANDLE, L"CONOUT$");
  DWORD saved;
  bool ok = input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE && GetConsoleMode(input, &saved);
  if (ok) {
    asking_input = input;
    asking_mode = saved;
    InterlockedExchange(&asking, 1);
    SetConsoleMode(input, (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    std::wstring wide_prompt = Wide(prompt, false);
    DWORD written;
    WriteConsoleW(output, wide_prompt.c_str(), static_cast<DWORD>(wide_prompt.size()), &written, nullptr);
    std::wstring typed;
    wchar_t piece[256];
    DWORD got = 0;
    while (ReadConsoleW(input, piece, 256, &got, nullptr) && got > 0) {
      typed.append(piece, got);
      if (typed.back() == L'\n') break;
    }
    WriteConsoleW(output, L"\r\n", 2, &written, nullptr);
    SetConsoleMode(input, saved);
    InterlockedExchange(&asking, 0);
    ok = !typed.empty();
    while (!typed.empty() && (typed.back() == L'\n' || typed.back() == L'\r')) typed.pop_back();
    line = Utf8(typed.c_str(), static_cast<int>(typed.size()));
    SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
    SecureZeroMemory(piece, sizeof piece);
  }
  ReleaseConsoleHandle(STD_INPUT_HANDLE, input);
  ReleaseConsoleHandle(STD_ERROR_HANDLE, output);
  return ok;
}

static bool ReadLineFrom(std::FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF && c != '\n') line += static_cast<char>(c);
  bool ok = !std::ferror(in) && (c == '\n' || !line.empty());
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return ok;
}

bool ReadFirstLine(const std::string& file, std::string& line, std::string& message) {
  message.clear();
  if (file == "-") {
    _setmode(_fileno(stdin), _O_BINARY);
    return ReadLineFrom(stdin, line);
  }
  std::FILE* in = OpenHostFile(file, "rb");
  if (in == nullptr) {
    message = file + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ReadLineFrom(in, line);
  std::fclose(in);
  return ok;
}

// The console's code page when there is a console, else the OEM code page
// that a console would have: the one the module writes in.
std::string ForConsole(const std::string& text) {
  UINT code_page = CP_OEMCP;
  if (IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)) || IsConsole(GetStdHandle(STD_ERROR_HANDLE)))
    code_page = GetConsoleOutputCP();
  std::wstring wide = Wide(text, false);
  if (wide.empty()) return "";
  // UTF-8 has a place for every character, and takes no stand-in.
  const char* stand_in = code_page == CP_UTF8 ? nullptr : "?";
  int length = WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, stand_in, nullptr);
  std::string shown(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(code_page, 0, wide.data(), static_cast<int>(wide.size()), shown.data(), length, stand_in, nullptr);
  return shown;
}
