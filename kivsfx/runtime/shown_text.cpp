// The filters of text shown on the console: names, and comments.
#include "runtime/shown_text.h"

#include <cstring>

#include "platform/console_io.h"
#include "platform/files.h"  // PathCapacity

int CopyShown(const char* text, int length, char* shown, int capacity) {
  int out = 0;
  for (int i = 0; i < length;) {
    ConsoleChar c = ConsoleCharAt(text + i, length - i);
    int size = c.control < 0 ? c.size : 1;
    if (out + size > capacity - 1) break;
    if (c.control < 0) std::memcpy(shown + out, text + i, static_cast<std::size_t>(size));
    else shown[out] = '?';
    out += size;
    i += c.size;
  }
  shown[out] = '\0';
  return out;
}

const char* ShownName(const char* name) {
  static char ring[4][PathCapacity];
  static int slot;
  slot = (slot + 1) & 3;
  char* shown = ring[slot];
  CopyShown(name, static_cast<int>(std::strlen(name)), shown, PathCapacity);
  return shown;
}

bool EqualsNoCase(const char* a, const char* b) {
  for (;; a++, b++) {
    if (UpperConsoleChar(static_cast<unsigned char>(*a)) != UpperConsoleChar(static_cast<unsigned char>(*b)))
      return false;
    if (*a == '\0') return true;
  }
}

static bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Refuses a comment that holds a console control sequence able to redefine
// keys or answer back: ESC '[' with a double quote before its final letter, or
// ending with 'P' or 'p'.  A sequence cut by the end of the text is refused too.
bool ScreenComment(const unsigned char* text, int length) {
  for (int i = 0; i + 1 < length; i++) {
    if (text[i] != 0x1B || text[i + 1] != '[') continue;
    int j = i + 2;
    for (; j < length && !IsAsciiLetter(text[j]); j++)
      if (text[j] == '"') return true;
    if (j == length) return true;
    if (text[j] == 'P' || text[j] == 'p') return true;
  }
  return false;
}

// The control code of the character at i (-1 for none, LoneByte for a byte
// that forms no character) and its size.  A lone byte 0x80-0x9F is taken for
// the C1 control of its value, as a terminal set for 8-bit controls would
// take it; other bytes that form no character are left for the terminal to
// show as it can.
constexpr int LoneByte = -2;
static int ControlAt(const unsigned char* text, int length, int i, int* size) {
  ConsoleChar c = ConsoleCharAt(reinterpret_cast<const char*>(text) + i, length - i);
  *size = c.size;
  if (c.control != NotACharacter) return c.control;
  return text[i] <= 0x9F ? text[i] : LoneByte;
}

// Where a control string (OSC, DCS, SOS, PM, APC) that starts at i ends: after
// its BEL, its ST (ESC '\\' or the C1 code) or the end of the text.
static int SkipControlString(const unsigned char* text, int length, int i) {
  while (i < length) {
    int size;
    int code = ControlAt(text, length, i, &size);
    i += size;
    if (code == 0x07 || code == 0x9C) break;
    if (code == 0x1B && i < length && text[i] == '\\') return i + 1;
  }
  return i;
}

// Where a control sequence whose parameters start at i ends: parameter bytes
// 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E.  colour:
// whether it is a colour setting and nothing else (digits and ';', then 'm').
static int SkipControlSequence(const unsigned char* text, int length, int i, bool* colour) {
  bool plain_parameters = true;
  for (; i < length && text[i] >= 0x30 && text[i] <= 0x3F; i++)
    if (!((text[i] >= '0' && text[i] <= '9') || text[i] == ';')) plain_parameters = false;
  int parameters_end = i;
  while (i < length && text[i] >= 0x20 && text[i] <= 0x2F) i++;
  bool final = i < length && text[i] >= 0x40 && text[i] <= 0x7E;
  *colour = final && plain_parameters && i == parameters_end && text[i] == 'm';
  return final ? i + 1 : i;
}

// The most bytes a character of a console's set takes (UTF-8, GB18030).
constexpr int LongestCharacter = 4;

int FilterComment(unsigned char* text, int length) {
  int out = 0;
  // Which of the output's last LongestCharacter - 1 bytes formed no
  // character (bit k: the byte k before the end).
  unsigned lone_tail = 0;
  for (int i = 0; i < length;) {
    int from = i, size;
    int code = ControlAt(text, length, i, &size);
    i += size;
    bool keep = code < 0 || code == '\n' || code == '\t' || (code == '\r' && i < length && text[i] == '\n');
    if (code == 0x1B && i < length) {
      unsigned char next = text[i];
      if (next == '[') {
        i = SkipControlSequence(text, length, i + 1, &keep);
      } else if (next == ']' || next == 'P' || next == 'X' || next == '^' || next == '_') {
        i = SkipControlString(text, length, i + 1);
      } else {
        // Other escapes: intermediate bytes, then one final byte.
        while (i < length && text[i] >= 0x20 && text[i] <= 0x2F) i++;
        if (i < length && text[i] >= 0x30 && text[i] <= 0x7E) i++;
      }
    } else if (code == 0x9B) {
      bool colour;
      i = SkipControlSequence(text, length, i, &colour);
    } else if (code == 0x9D || code == 0x90 || code == 0x98 || code == 0x9E || code == 0x9F) {
      i = SkipControlString(text, length, i);
    }
    if (!keep) {
      // Such a byte that close to what is taken out may have formed no
      // character because of it: with the bytes that follow, it could make
      // one on the terminal (a lead before a C1 code byte, say, or GB18030's
      // lead, digit, lead, digit), so it shows as '?'.
      for (int k = 0; k < LongestCharacter - 1; k++)
        if (lone_tail >> k & 1) text[out - 1 - k] = '?';
      lone_tail = 0;
      continue;
    }
    std::memmove(text + out, text + from, static_cast<std::size_t>(i - from));
    const int kept = i - from;
    lone_tail = kept >= LongestCharacter - 1 ? 0 : lone_tail << kept;
    lone_tail = (lone_tail | (code == LoneByte ? 1u : 0u)) & ((1u << (LongestCharacter - 1)) - 1);
    out += kept;
  }
  return out;
}
