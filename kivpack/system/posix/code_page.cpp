// UTF-8 to code page 850 by iconv, for archives a Windows module extracts.
#include "system/code_page.h"

#include <iconv.h>

#include <cstddef>

bool ToCodePage850(const std::string& text, std::string& converted) {
  iconv_t cd = iconv_open("CP850", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Code page 850 has one byte per character and UTF-8 at least one, so twice the input's length
  // always holds the result.
  std::string out(text.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  bool ok = iconv(cd, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  // Assigned only on success, so a failed conversion leaves converted as it was.
  if (ok) converted.assign(out.data(), static_cast<std::size_t>(o - out.data()));
  return ok;
}
