// The console over the Win32 console calls, in the console's OEM code page.
// When a standard handle is not a console (output redirected to a file or a
// pipe, answers given from a file), the same bytes go through the file calls.
#include "platform/console_io.h"
#include "platform/raw_console.h"
#include "platform/win32/host.h"

bool RawOutputIsTerminal() {
  static int output_is_console = -1;
  DWORD mode;
  if (output_is_console < 0) output_is_console = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
  return output_is_console != 0;
}

void RawWriteOutput(const char* bytes, int count) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  if (RawOutputIsTerminal() && WriteConsoleA(out, bytes, static_cast<DWORD>(count), &written, nullptr)) return;
  // Not a console (or one that refuses the text): write the bytes as they
  // are, so that redirected output is kept.
  while (count > 0) {
    if (!WriteFile(out, bytes, static_cast<DWORD>(count), &written, nullptr) || written == 0) return;
    bytes += written;
    count -= static_cast<int>(written);
  }
}

// Lines from a standard input that is not a console, byte by byte, so that
// nothing after the line is taken from a shared input; the rest of a line
// longer than max is read and dropped.  -1 when the input has ended.
static int ReadFileLine(HANDLE in, char* buffer, int max) {
  int count = 0;
  bool any = false;
  for (;;) {
    char c;
    DWORD got = 0;
    // A pipe whose writer has gone fails the read; a file gives 0 bytes.
    if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0) break;
    any = true;
    if (count < max) buffer[count++] = c;
    if (c == '\n') break;
  }
  return any ? count : -1;
}

// Console modes of one read: processed, line and echo input for an echoed
// line; line input alone for the hidden one (no echo, and Ctrl+C comes in as a
// character).  The output shows processed text and wraps at the line end.
constexpr DWORD EchoedLineMode = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
constexpr DWORD HiddenLineMode = ENABLE_LINE_INPUT;
constexpr DWORD ReadOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

int ReadConsoleBytes(char* buffer, int max, bool hidden, const char* prompt) {
  FlushConsole();
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD saved_in, saved_out;
  if (!GetConsoleMode(in, &saved_in)) {
    if (prompt != nullptr) WriteConsoleBytes(prompt, lstrlenA(prompt));
    return ReadFileLine(in, buffer, max);
  }
  bool out_is_console = GetConsoleMode(out, &saved_out) != 0;
  WatchConsoleModes(&saved_in);
  SetConsoleMode(in, hidden ? HiddenLineMode : EchoedLineMode);
  // What was typed before a hidden line was asked for would be taken into it
  // unseen: it is discarded.  Type-ahead for a question is kept.
  if (hidden) FlushConsoleInputBuffer(in);
  if (out_is_console) SetConsoleMode(out, ReadOutputMode);
  if (prompt != nullptr) WriteConsoleBytes(prompt, lstrlenA(prompt));

  DWORD count = 0;
  bool read = ReadConsoleA(in, buffer, static_cast<DWORD>(max), &count, nullptr) != 0;
  // A line longer than max stays in the console's buffer: take the rest of it
  // and drop it, so that it does not answer the next question.
  if (read && count == static_cast<DWORD>(max) && buffer[max - 1] != '\n') {
    char rest[64];
    DWORD got = 0;
    while (ReadConsoleA(in, rest, sizeof rest, &got, nullptr) && got > 0 && rest[got - 1] != '\n') {
    }
  }

  SetConsoleMode(in, saved_in);
  WatchConsoleModes(nullptr);
  if (out_is_console) SetConsoleMode(out, saved_out);
  // A console that cannot be read gives no answer at all.
  return read ? static_cast<int>(count) : -1;
}

// The catalogue is the program's string table, in the ANSI code page; the
// console shows the OEM code page.
void LoadCatalogueText(int id, char* slot) {
  slot[0] = '\0';
  if (LoadStringA(host_module, static_cast<UINT>(id), slot, 256) <= 0) slot[0] = '\0';
  CharToOemA(slot, slot);
}

// The OEM code pages put letters where ISO 8859 has C1 controls: only C0 and
// DEL are controls here.
ConsoleChar ConsoleCharAt(const char* text, int) {
  auto c = static_cast<unsigned char>(text[0]);
  return {1, c < 0x20 || c == 0x7F ? c : -1};
}

// Upper-casing is known for ANSI text: go there and back for one character.
int UpperConsoleChar(int c) {
  char oem = static_cast<char>(c);
  char ansi = oem;
  OemToCharBuffA(&oem, &ansi, 1);
  // The one-character form: the character in the low word of the pointer value.
  ULONG_PTR one = static_cast<unsigned char>(ansi);
  ULONG_PTR upper = reinterpret_cast<ULONG_PTR>(CharUpperA(reinterpret_cast<LPSTR>(one)));
  char upper_ansi = static_cast<char>(upper & 0xFF);
  CharToOemBuffA(&upper_ansi, &oem, 1);
  return static_cast<unsigned char>(oem);
}

// Names of DOS-family hosts are already in the OEM code page of the console.
void ConvertDosName(char*, std::size_t) {}
