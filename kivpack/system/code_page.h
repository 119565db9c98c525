// Code page 850, the one the Windows module takes names and comments in:
// kivpack converts to it from UTF-8 (with iconv on POSIX, with the system's
// own tables on Windows).
#pragma once
#include <string>

// Whether every byte of text is ASCII, which every code page holds as it is.
inline bool IsAscii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}
// UTF-8 text in code page 850; false when a character has no place there.
bool ToCodePage850(const std::string& text, std::string& converted);
// A comment written in UTF-8 is shown in code page 850; other bytes are kept.
inline void CommentForWindows(std::string& text) {
  std::string converted;
  if (ToCodePage850(text, converted)) text = converted;
}
