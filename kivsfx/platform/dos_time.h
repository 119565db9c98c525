// The DOS date and time of an entry: a local time to two seconds in 32 bits,
// the date in the high half and the time of day in the low one.
//   bits 25-31 year - 1980, 21-24 month, 16-20 day,
//   bits 11-15 hour, 5-10 minute, 0-4 second / 2.
#pragma once
#include <cstdint>

struct DosTime {
  int year;    // 1980 to 2107
  int month;   // 1 to 12 when valid; a stored value may be 0 or up to 15
  int day;     // 1 to 31 when valid; a stored value may be 0
  int hour;    // 0 to 23 when valid; a stored value may be up to 31
  int minute;  // 0 to 59 when valid; a stored value may be up to 63
  int second;  // even, 0 to 58 when valid; a stored value may be up to 62
};

constexpr int DosEpochYear = 1980;
constexpr int DosLastYear = DosEpochYear + 127;  // the last year that the 7 bits of the year hold

inline DosTime UnpackDosTime(std::uint32_t packed) {
  DosTime t;
  t.year = static_cast<int>(packed >> 25) + DosEpochYear;
  t.month = static_cast<int>((packed >> 21) & 0x0F);
  t.day = static_cast<int>((packed >> 16) & 0x1F);
  t.hour = static_cast<int>((packed >> 11) & 0x1F);
  t.minute = static_cast<int>((packed >> 5) & 0x3F);
  t.second = static_cast<int>(packed & 0x1F) * 2;
  return t;
}

// Every field within its bits: year 1980 to 2107, the others as above.  An odd
// second is rounded down.
inline std::uint32_t PackDosTime(const DosTime& t) {
  return static_cast<std::uint32_t>(t.year - DosEpochYear) << 25 | static_cast<std::uint32_t>(t.month) << 21 |
         static_cast<std::uint32_t>(t.day) << 16 | static_cast<std::uint32_t>(t.hour) << 11 |
         static_cast<std::uint32_t>(t.minute) << 5 | static_cast<std::uint32_t>(t.second / 2);
}
