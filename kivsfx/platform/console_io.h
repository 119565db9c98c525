// The console: text out, lines in, the character set of both.
#pragma once
#include <cstdarg>
#include <cstddef>

// Writes exactly count bytes to standard output, whole.  Output that is not
// a terminal may be held back until a line break: FlushConsole writes what is
// held, and reading an answer and the end of the process do so first.
void WriteConsoleBytes(const char* bytes, int count);
void FlushConsole();

// Writes prompt (null: none), then reads one line (at most max characters)
// into buffer, line end included as typed; hidden turns echo and the interrupt
// keys off for the read and discards what was typed before the prompt.  The
// console's modes are restored before it returns.  Returns the bytes read,
// 0 for an empty read, or -1 when no answer can be read (end of input).
int ReadConsoleBytes(char* buffer, int max, bool hidden, const char* prompt);

// The formatter of all console text: %s %c %d %ld %X %lX %%, the flags '-' and
// '0', a width and a precision; "%d" and "%ld" both take a 32-bit int.
// Writes at most FormatLimit bytes including the terminating zero.
constexpr int FormatLimit = 1024;
int FormatTextV(char* buffer, const char* format, va_list args);
// The same with the arguments in place; returns the length written.
inline int FormatText(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = FormatTextV(buffer, format, args);
  va_end(args);
  return length;
}

// The catalogue text id, in the console's character set, into slot (256 bytes);
// an empty text for an id that has none.
void LoadCatalogueText(int id, char* slot);

// The character at text (length > 0 bytes left) in the console's character
// set: its size in bytes, and whether a terminal takes it as a control.
struct ConsoleChar {
  int size;     // at least 1
  int control;  // -1: shown as it is; else its C0 or C1 code (0x00-0x1F, 0x7F,
                // 0x80-0x9F), NotACharacter for a byte that forms none, or
                // InvisibleFormat for a character that shows nothing itself
                // but reorders or hides the text around it
};
constexpr int NotACharacter = 0x100;
constexpr int InvisibleFormat = 0x101;
ConsoleChar ConsoleCharAt(const char* text, int length);

// Upper case of one character of the console's character set.
int UpperConsoleChar(int c);

// Converts an entry name made on a DOS-family host (code page 850) to the
// console's character set in place; name holds at most capacity - 1 bytes.
void ConvertDosName(char* name, std::size_t capacity);
