// The filters of text shown on the console (runtime/shown_text.h), on any
// bytes, with a console in UTF-8 or in another character set (EUC-JP,
// Shift_JIS, GB18030, ISO-8859-1): what comes out is read back here as a
// terminal in that set reads it (UTF-8 by a decoder written apart from the
// module's, the others by the C library's), and must hold nothing that acts
// on the terminal.
//
// - Names (ShownName, and CopyShown into a smaller room): valid UTF-8 whole,
//   no C0 control, no DEL, no C1 control (U+0080-U+009F), no bidirectional
//   or invisible format character; never more than the room.
// - Comments (FilterComment): line breaks, tabs and colour settings are
//   kept, so the output holds no C0 control but a tab, a line feed and a
//   carriage return just before one; every ESC opens a colour setting
//   (ESC '[' digits and ';' 'm'); no DEL, no C1 control, encoded or as a
//   lone byte 0x80-0x9F (an 8-bit terminal's C1); no bidirectional control.
//   Other bytes that form no character stay, for the terminal to show as it
//   can: a comment's output need not be valid UTF-8.
// - Both leave text with nothing to take out as it is.
//
//   byte 0        bits 0-4: the room given to CopyShown, less one; bits 5-7:
//                 the console's character set (modulo 5, see consoles)
//   the rest      the text
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "fuzz_harness.h"
#include "platform/files.h"  // PathCapacity
#include "platform/posix/host.h"
#include "platform/process.h"
#include "runtime/shown_text.h"

namespace {

using kivfuzz::Require;

// A UTF-8 character at s, n > 0 bytes: its code point and size, or size 0
// when the bytes there form none (the shortest form only, no surrogate,
// nothing past U+10FFFF).
struct Decoded {
  std::uint32_t code;
  int size;
};

Decoded DecodeUtf8(const std::uint8_t* s, std::size_t n) {
  const std::uint8_t c = s[0];
  if (c < 0x80) return {c, 1};
  int size;
  std::uint32_t code, least;
  if (c >= 0xC0 && c <= 0xDF) size = 2, code = c & 0x1F, least = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) size = 3, code = c & 0x0F, least = 0x800;
  else if (c >= 0xF0 && c <= 0xF7) size = 4, code = c & 0x07, least = 0x10000;
  else return {0, 0};
  if (n < static_cast<std::size_t>(size)) return {0, 0};
  for (int i = 1; i < size; i++) {
    if ((s[i] & 0xC0) != 0x80) return {0, 0};
    code = code << 6 | (s[i] & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0, 0};
  return {code, size};
}

// The consoles: the first in UTF-8, the others in their locale's set.
struct Console {
  const char* locale;
  const char* source;
  const char* charmap;
} constexpr consoles[] = {
    {"C.UTF-8", nullptr, nullptr},
    {"ja_JP.EUC-JP", "ja_JP", "EUC-JP"},
    {"ja_JP.SJIS", "ja_JP", "SHIFT_JIS"},  // 0x80-0x9F lead characters
    {"zh_CN.GB18030", "zh_CN", "GB18030"},  // every code point, C1 and bidi ones too
    {"fr_FR.ISO-8859-1", "fr_FR", "ISO-8859-1"},  // one byte a character, 0x80-0x9F C1
};
int console = 0;

// A character of the console's set at s, as its terminal reads it.
Decoded DecodeChar(const std::uint8_t* s, std::size_t n) {
  if (console == 0) return DecodeUtf8(s, n);
  wchar_t wide;
  std::mbstate_t state = {};
  const std::size_t size = std::mbrtowc(&wide, reinterpret_cast<const char*>(s), n, &state);
  if (size == 0) return {0, 1};
  if (size > n) return {0, 0};
  return {static_cast<std::uint32_t>(wide), static_cast<int>(size)};
}

bool IsC1(std::uint32_t code) { return code >= 0x80 && code <= 0x9F; }

// Unicode's Bidi_Control characters: the Arabic letter mark, the marks
// left-to-right and right-to-left, the embeddings and overrides with their
// pop, the isolates with theirs.
bool IsBidiControl(std::uint32_t code) {
  return code == 0x061C || code == 0x200E || code == 0x200F || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069);
}

// Characters of no width that show nothing: the zero-width space, non-joiner
// and joiner, the word joiner, the invisible operators, the byte order mark.
bool IsInvisible(std::uint32_t code) {
  return (code >= 0x200B && code <= 0x200D) || (code >= 0x2060 && code <= 0x2064) || code == 0xFEFF;
}

// Whether text could be shown by a name's filter: every character whole,
// none a control nor a bidirectional or invisible format character.
bool IsShownText(const std::uint8_t* s, std::size_t n, bool plain = false) {
  for (std::size_t i = 0; i < n;) {
    const Decoded d = DecodeChar(s + i, n - i);
    if (d.size == 0 || d.code < 0x20 || d.code == 0x7F || IsC1(d.code) || IsBidiControl(d.code) ||
        IsInvisible(d.code))
      return false;
    // The rest of the word joiner's block, U+2065 (reserved) to U+206F
    // (deprecated format characters of no width), a filter may take out or
    // leave: a text that holds one is not plain.
    if (plain && d.code >= 0x2065 && d.code <= 0x206F) return false;
    i += static_cast<std::size_t>(d.size);
  }
  return true;
}

// Whether a text must pass the filters as it is.
bool IsPlainName(const std::uint8_t* s, std::size_t n) { return IsShownText(s, n, true); }

void CheckNames(const std::uint8_t* text, std::size_t size, int room) {
  // ShownName reads up to the first zero byte.
  std::vector<char> name(text, text + size);
  name.push_back('\0');
  const char* shown = ShownName(name.data());
  const std::size_t name_length = std::strlen(name.data()), shown_length = std::strlen(shown);
  Require(IsShownText(reinterpret_cast<const std::uint8_t*>(shown), shown_length),
          "ShownName's text is whole characters without controls or format characters");
  if (name_length < PathCapacity && IsPlainName(text, name_length))
    Require(shown_length == name_length && std::memcmp(shown, text, name_length) == 0,
            "a plain name is shown as it is");

  // A copy of exactly the text, so that a read past it is caught.
  const std::vector<char> bytes(text, text + size);
  std::vector<char> out(static_cast<std::size_t>(room));
  const int written = CopyShown(bytes.data(), static_cast<int>(size), out.data(), room);
  Require(written >= 0 && written < room && out[static_cast<std::size_t>(written)] == '\0',
          "CopyShown stays within its room");
  Require(IsShownText(reinterpret_cast<const std::uint8_t*>(out.data()), static_cast<std::size_t>(written)),
          "CopyShown's text is whole characters without controls or format characters");
  if (static_cast<int>(size) < room && IsPlainName(text, size))
    Require(written == static_cast<int>(size) && std::memcmp(out.data(), text, size) == 0,
            "a plain text is copied as it is");
}

// Where an ESC at i opens a colour setting, the size of that setting; else 0.
std::size_t ColourSetting(const std::uint8_t* s, std::size_t n, std::size_t i) {
  if (i + 1 >= n || s[i + 1] != '[') return 0;
  std::size_t j = i + 2;
  while (j < n && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) j++;
  return j < n && s[j] == 'm' ? j + 1 - i : 0;
}

void CheckComment(const std::uint8_t* text, std::size_t size) {
  std::vector<std::uint8_t> comment(text, text + size);
  const int length = FilterComment(comment.data(), static_cast<int>(size));
  Require(length >= 0 && static_cast<std::size_t>(length) <= size, "a filtered comment is no longer");
  const std::uint8_t* s = comment.data();
  const auto n = static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < n;) {
    const Decoded d = DecodeChar(s + i, n - i);
    if (d.size == 0) {
      Require(!IsC1(s[i]), "no lone byte 0x80-0x9F in a filtered comment");
      i++;
      continue;
    }
    if (d.code == 0x1B) {
      const std::size_t colour = ColourSetting(s, n, i);
      Require(colour != 0, "every ESC of a filtered comment opens a colour setting");
      i += colour;
      continue;
    }
    if (d.code < 0x20)
      Require(d.code == '\t' || d.code == '\n' || (d.code == '\r' && i + 1 < n && s[i + 1] == '\n'),
              "no C0 control but tab and line breaks in a filtered comment");
    Require(d.code != 0x7F && !IsC1(d.code), "no DEL nor C1 control in a filtered comment");
    Require(!IsBidiControl(d.code), "no bidirectional control in a filtered comment");
    i += static_cast<std::size_t>(d.size);
  }
  if (IsPlainName(text, size))
    Require(n == size && (size == 0 || std::memcmp(s, text, size) == 0), "a plain comment is left as it is");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  kivfuzz::InitProcess(false);
  for (const Console& c : consoles)
    if (c.source != nullptr) kivfuzz::MakeLocale(c.locale, c.source, c.charmap);
  // The console as the module's start-up finds it in a UTF-8 locale.
  setenv("LC_ALL", "C.UTF-8", 1);
  InitHost(*argc, *argv);
  Require(host.console_utf8, "a UTF-8 console");
  return 0;
}

// The console as the start-up finds it in the locale: another set is the C
// library's, loaded.
static void UseConsole(int index) {
  if (index == console) return;
  console = index;
  Require(std::setlocale(LC_ALL, consoles[index].locale) != nullptr, "the console's locale");
  host.console_utf8 = index == 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  UseConsole(data[0] / 32 % 5);
  const int room = 1 + data[0] % 32;
  CheckNames(data + 1, size - 1, room);
  CheckComment(data + 1, size - 1);
  return 0;
}
