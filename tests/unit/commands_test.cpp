// The commands: the paths entries are extracted to, and the listing's figures.
#include <gtest/gtest.h>

#include "commands/extract.h"
#include "commands/list.h"
#include "platform/files.h"

namespace {

// Holds the path, ratio and date helpers to worked inputs, calling them directly without an
// archive. Drive letters and leading separators are stripped from a path, while a parent component
// is left in and reported through the result.
TEST(ExtractPaths, StayBelowTheCurrentDirectory) {
  struct Case {
    const char* name;
    const char* path;
    // True when a component is exactly two dots, even in a\.., which climbs no higher than its
    // start; ..b and three dots are ordinary names.
    bool outside;
  } cases[] = {
      {"C:\\x\\a.txt", "x\\a.txt", false}, {"\\x\\a.txt", "x\\a.txt", false}, {"//x/a", "x/a", false},
      {"..\\a.txt", "..\\a.txt", true},    {"a\\..\\..\\b", "a\\..\\..\\b", true}, {"a\\..", "a\\..", true},
      {"a\\..b\\c", "a\\..b\\c", false},   {"c:..\\x", "..\\x", true},           {"...\\x", "...\\x", false},
  };
  for (const Case& c : cases) {
    char path[PathCapacity];
    EXPECT_EQ(MakeRelativePath(c.name, path), c.outside) << c.name;
    EXPECT_STREQ(path, c.path) << c.name;
  }
}

TEST(Listing, PackRatio) {
  EXPECT_EQ(PackRatio(0, 0), 0);
  EXPECT_EQ(PackRatio(500, 1000), 50);
  // 100.1 percent comes back as 100, the fraction dropped.
  EXPECT_EQ(PackRatio(1001, 1000), 100);
  EXPECT_EQ(PackRatio(20000, 99), 0);  // both scaled down, the unpacked size to 0
  EXPECT_EQ(PackRatio(10000, 20000), 50);
  EXPECT_EQ(PackRatio(2000000000, 2100000000), 95);
}

TEST(Listing, DosDate) {
  char digits[11];
  FormatDosDate(0, digits);
  EXPECT_STREQ(digits, "0000800000");
  // Digits run day, month, year, hour, minute: 1980 + 23 ends in 03, and the low five bits, set
  // here, do not show.
  FormatDosDate((23u << 25) | (2u << 21) | (1u << 16) | (4u << 11) | (5u << 5) | 31, digits);
  EXPECT_STREQ(digits, "0102030405");
}

}  // namespace
