// The console over standard input and output, in the locale's character set.
#include <iconv.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "platform/console_io.h"
#include "platform/posix/host.h"
#include "platform/raw_console.h"
#include "resources/catalogue.h"

void RawWriteOutput(const char* bytes, int count) {
  while (count > 0) {
    ssize_t r = write(STDOUT_FILENO, bytes, static_cast<std::size_t>(count));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;  // output never ends the run
    bytes += r;
    count -= static_cast<int>(r);
  }
}

bool RawOutputIsTerminal() {
  static int output_is_terminal = -1;
  if (output_is_terminal < 0) output_is_terminal = isatty(STDOUT_FILENO) != 0;
  return output_is_terminal != 0;
}

static int ReadByte(char* c) {
  for (;;) {
    ssize_t r = read(STDIN_FILENO, c, 1);
    if (r < 0 && errno == EINTR) continue;
    return static_cast<int>(r);
  }
}

// Reads byte by byte, so that nothing after the line is taken from a shared
// input; the rest of a line longer than max is read and dropped.
static int ReadLine(char* buffer, int max) {
  int count = 0;
  char c;
  int r;
  while ((r = ReadByte(&c)) == 1) {
    if (count < max) buffer[count++] = c;
    if (c == '\n') break;
  }
  if (r <= 0 && count == 0) return -1;
  return count;
}

int ReadConsoleBytes(char* buffer, int max, bool hidden, const char* prompt) {
  FlushConsole();
  struct termios saved;
  bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
  if (terminal) {
    struct termios mode = saved;
    mode.c_lflag |= ICANON | ECHO;
    if (hidden) mode.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL | ISIG));
    else mode.c_lflag |= ISIG;
    WatchTerminalModes(&saved);
    // What was typed before a hidden line was asked for would be taken into
    // it unseen: it is discarded.  Type-ahead for a question is kept.
    tcsetattr(STDIN_FILENO, hidden ? TCSAFLUSH : TCSANOW, &mode);
  }
  if (prompt != nullptr) WriteConsoleBytes(prompt, static_cast<int>(std::strlen(prompt)));
  int count = ReadLine(buffer, max);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    WatchTerminalModes(nullptr);
  }
  return count;
}

// Converts text from one character set to the console's through iconv, into
// out of capacity bytes (zero-terminated, never cut inside a character).
// A character the console cannot show becomes '?'.
static void Convert(iconv_t* cd, const char* from, const char* text, std::size_t length, char* out,
                    std::size_t capacity) {
  if (*cd == nullptr) *cd = iconv_open(host.codeset, from);
  if (*cd == reinterpret_cast<iconv_t>(-1)) {
    std::size_t n = length < capacity - 1 ? length : capacity - 1;
    std::memmove(out, text, n);
    out[n] = '\0';
    return;
  }
  iconv(*cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text);
  std::size_t in_left = length;
  char* o = out;
  std::size_t out_left = capacity - 1;
  while (in_left > 0) {
    if (iconv(*cd, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1)) break;
    if (errno != EILSEQ && errno != EINVAL) break;  // E2BIG: the text is cut here
    if (out_left == 0) break;
    *o++ = '?';
    out_left--;
    in++;
    in_left--;
  }
  *o = '\0';
}

void LoadCatalogueText(int id, char* slot) {
  const char* text = CatalogueText(id);
  if (text == nullptr) {
    slot[0] = '\0';
    return;
  }
  std::size_t length = std::strlen(text);
  if (host.console_utf8) {
    if (length > 255) length = 255;
    std::memcpy(slot, text, length);
    slot[length] = '\0';
    return;
  }
  static iconv_t from_utf8;
  Convert(&from_utf8, "UTF-8", text, length, slot, 256);
}

// Characters that show nothing themselves but change how the text around
// them shows: the bidirectional marks, embeddings, overrides and isolates
// (which can make "gpj.exe" read "exe.jpg"), the invisible joiners and
// spaces, and the deprecated shaping controls after the isolates (U+206A to
// U+206F).  A name or a comment shows them as it shows a control.
static bool IsInvisibleFormat(std::uint32_t code) {
  return code == 0x061C || (code >= 0x200B && code <= 0x200F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF;
}

// The code point of the UTF-8 character at s (length > 0 bytes) and its size
// in bytes; 0 for a byte that starts no well-formed character.  Leads F5-FF
// start none: were one taken for a lead, the C1 code bytes after it (8-bit
// CSI 0x9B, say) would pass to the terminal inside a "character".  Overlong
// forms, surrogates and code points past U+10FFFF fail on their value.
static int Utf8CharAt(const unsigned char* s, int length, std::uint32_t* code) {
  unsigned char c = s[0];
  int more = c > 0xF4 ? -1 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
  if (more < 0 || more >= length) return 0;
  std::uint32_t v = c & (0x3F >> more);
  for (int i = 1; i <= more; i++) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (s[i] & 0x3F);
  }
  static const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (v < least[more] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *code = v;
  return more + 1;
}

// UTF-8 as a terminal reads it: C1 controls are the code points U+0080 to
// U+009F; a byte that starts no well-formed character is one byte of nothing.
ConsoleChar ConsoleCharAt(const char* text, int length) {
  auto c = static_cast<unsigned char>(text[0]);
  if (c < 0x20 || c == 0x7F) return {1, c};
  if (c < 0x80) return {1, -1};
  std::uint32_t code = 0;
  int size;
  bool control;
  if (host.console_utf8) {
    size = Utf8CharAt(reinterpret_cast<const unsigned char*>(text), length, &code);
    control = code <= 0x9F;
  } else {
    // An 8-bit character set of the ISO 8859 kind: 0x80 to 0x9F are C1.
    if (MB_CUR_MAX == 1) return {1, c <= 0x9F ? c : -1};
    wchar_t wide;
    std::mbstate_t state = {};
    std::size_t n = std::mbrtowc(&wide, text, static_cast<std::size_t>(length), &state);
    size = n == 0 || n > static_cast<std::size_t>(length) ? 0 : static_cast<int>(n);
    code = static_cast<std::uint32_t>(wide);
    // A C1 code is a control whatever the locale's class tables say of it.
    control = std::iswcntrl(static_cast<wint_t>(wide)) || (code >= 0x80 && code <= 0x9F);
  }
  if (size == 0) return {1, NotACharacter};
  if (IsInvisibleFormat(code)) return {size, InvisibleFormat};
  if (!control) return {size, -1};
  return {size, code >= 0x80 && code <= 0x9F ? static_cast<int>(code) : NotACharacter};
}

int UpperConsoleChar(int c) {
  c &= 0xFF;
  if (c < 0x80 || host.console_utf8) return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
  // An 8-bit character set: decode the one byte, upper-case it, encode it back.
  char in = static_cast<char>(c);
  wchar_t wide;
  std::mbstate_t state = {};
  if (std::mbrtowc(&wide, &in, 1, &state) != 1) return c;
  char out[MB_LEN_MAX];
  state = {};
  if (std::wcrtomb(out, static_cast<wchar_t>(std::towupper(static_cast<wint_t>(wide))), &state) != 1) return c;
  return static_cast<unsigned char>(out[0]);
}

void ConvertDosName(char* name, std::size_t capacity) {
  std::size_t length = std::strlen(name);
  bool plain = true;
  for (std::size_t i = 0; i < length; i++) plain &= static_cast<unsigned char>(name[i]) < 0x80;
  if (plain) return;
  static iconv_t from_cp850;
  char converted[1024];
  Convert(&from_cp850, "CP850", name, length, converted, sizeof converted);
  std::size_t n = std::strlen(converted);
  if (n > capacity - 1) {
    n = capacity - 1;
    // Never cut inside a UTF-8 character.
    if (host.console_utf8)
      while (n > 0 && (static_cast<unsigned char>(converted[n]) & 0xC0) == 0x80) n--;
  }
  std::memcpy(name, converted, n);
  name[n] = '\0';
}
