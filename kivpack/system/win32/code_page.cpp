// UTF-8 to code page 850 by the system's own tables, for archives the
// Windows module extracts.
#include "system/code_page.h"

#include "system/win32/wide.h"

bool ToCodePage850(const std::string& text, std::string& converted) {
  if (text.empty()) {
    converted.clear();
    return true;
  }
  int wide_length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (wide_length <= 0) return false;
  std::wstring wide(static_cast<std::size_t>(wide_length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), wide_length);
  // No best fit: a character without its own place in the code page fails
  // the conversion instead of becoming a look-alike.
  BOOL defaulted = FALSE;
  int length = WideCharToMultiByte(850, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, nullptr, 0, nullptr, &defaulted);
  if (length <= 0 || defaulted) return false;
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(850, WC_NO_BEST_FIT_CHARS, wide.data(), wide_length, out.data(), length, nullptr, &defaulted);
  if (defaulted) return false;
  converted = out;
  return true;
}
