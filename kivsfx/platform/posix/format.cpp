// The formatter of console text.  "%d" and "%ld" both take a 32-bit int, as the
// catalogue's texts expect on every host; the result is cut at FormatLimit.
#include <cstdint>

#include "platform/console_io.h"

namespace {
// Collects the result in a buffer that must hold FormatLimit characters. Once length reaches
// FormatLimit - 1, further characters are dropped, which keeps the last place for the terminator.
struct Output {
  char* buffer;
  int length;
  void Put(char c) {
    if (length < FormatLimit - 1) buffer[length++] = c;
  }
  // A count of zero or less writes nothing, so a pad that came out negative needs no check.
  void Fill(char c, int count) {
    while (count-- > 0) Put(c);
  }
};
}  // namespace

int FormatTextV(char* buffer, const char* format, va_list args) {
  Output out{buffer, 0};
  for (const char* f = format; *f != '\0'; f++) {
    if (*f != '%') {
      out.Put(*f);
      continue;
    }
    f++;
    bool left = false, zero = false;
    for (;; f++) {
      if (*f == '-') left = true;
      else if (*f == '0') zero = true;
      else break;
    }
    int width = 0, precision = -1;
    while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
    // A '.' with no digits after it means precision 0, while -1 stands for no precision given.
    if (*f == '.') {
      precision = 0;
      for (f++; *f >= '0' && *f <= '9'; f++) precision = precision * 10 + (*f - '0');
    }
    if (*f == 'l') f++;
    char digits[16];
    const char* text = digits;
    int length = 0;
    bool negative = false;
    switch (*f) {
      case 's': {
        text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        while (text[length] != '\0' && (precision < 0 || length < precision)) length++;
        zero = false;
        break;
      }
      case 'c':
        digits[0] = static_cast<char>(va_arg(args, int));
        length = 1;
        zero = false;
        break;
      case 'd':
      case 'u':
      case 'X':
      case 'x': {
        std::int32_t value = va_arg(args, std::int32_t);
        std::uint32_t magnitude = static_cast<std::uint32_t>(value);
        unsigned base = 10;
        const char* alphabet = "0123456789abcdef";
        if (*f == 'd' && value < 0) {
          negative = true;
          // Negated as unsigned, so that the lowest value, -2147483648, gives 2147483648 without
          // overflow.
          magnitude = 0u - magnitude;
        } else if (*f == 'X' || *f == 'x') {
          base = 16;
          if (*f == 'X') alphabet = "0123456789ABCDEF";
        }
        // Digits come out lowest first. A 32-bit value takes at most 10 and precision pads to at
        // most 12, so both arrays have room.
        char reversed[16];
        int n = 0;
        do {
          reversed[n++] = alphabet[magnitude % base];
          magnitude /= base;
        } while (magnitude != 0);
        // A precision on a number is its least count of digits.
        while (n < precision && n < 12) reversed[n++] = '0';
        while (n > 0) digits[length++] = reversed[--n];
        break;
      }
      case '%':
        out.Put('%');
        continue;
      case '\0':
        // Steps back so that the loop's own increment lands on the terminator and ends the loop,
        // not beyond it.
        f--;
        continue;
      default:
        out.Put(*f);
        continue;
    }
    // "%05d" with -42 has width 5, two digits and a sign: pad is 2, giving "-0042". Blanks go
    // before the sign, zeros after it.
    int pad = width - length - (negative ? 1 : 0);
    if (!left && !zero) out.Fill(' ', pad);
    if (negative) out.Put('-');
    if (!left && zero) out.Fill('0', pad);
    for (int i = 0; i < length; i++) out.Put(text[i]);
    if (left) out.Fill(' ', pad);
  }
  buffer[out.length] = '\0';
  return out.length;
}
