// A higher level is worth its time only if it packs no larger than the one
// below: the best levels keep their order on the kinds of text that lead a
// parse astray, and every level's stream decodes to its input, by the fast
// decoding loop and by the plain one.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compress/compress.h"
#include "support/roundtrip.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }

// Counted lines, as `seq` writes them: each line differs from the one before
// in its last digits, so matches at a few recent distances cover almost all.
Bytes CountedLines(std::uint32_t from, std::uint32_t count) {
  Bytes out;
  for (std::uint32_t i = from; i < from + count; i++) Append(out, std::to_string(i) + "\n");
  return out;
}

// Rows of numbers and short words between commas.
Bytes CsvRows(std::uint32_t count, std::uint32_t seed) {
  static const char* const words[] = {"ok", "red", "blue", "go", "stop", "up", "dn", "na"};
  std::mt19937 rng(seed);
  Bytes out;
  for (std::uint32_t i = 1; i <= count; i++) {
    std::uint32_t x = rng();
    char line[96];
    std::snprintf(line, sizeof line, "%u,%u,%s,%u.%02u,%s\n", i, x % 100000, words[x % 8], x % 10000, x % 100,
                  words[(x >> 8) % 8]);
    Append(out, line);
  }
  return out;
}

Bytes PackAndCheck(const Bytes& data, int level) {
  EncoderState state;
  Bytes packed = CompressEntry(state, data.data(), data.size(), level, false);
  EXPECT_TRUE(roundtrip::DecodeEntry(packed, data.size(), false) == data) << "level " << level;
  roundtrip::UseReferenceDecoder(true);
  EXPECT_TRUE(roundtrip::DecodeEntry(packed, data.size(), false) == data) << "level " << level << ", plain loop";
  roundtrip::UseReferenceDecoder(false);
  return packed;
}

// An input made by a function, named for the test's name.
struct InputCase {
  const char* name;
  Bytes (*make)();
};

void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const testing::TestParamInfo<InputCase>& info) {
  std::string name;
  for (const char* c = info.param.name; *c != 0; c++)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

const InputCase order_cases[] = {
    {"six-digit counted lines", [] { return CountedLines(100000, 60000); }},
    {"five-digit counted lines", [] { return CountedLines(1, 60000); }},
    {"CSV rows", [] { return CsvRows(12000, 1); }},
};

class LevelOrder : public testing::TestWithParam<InputCase> {};

// Level 5 prices each segment in several passes, each by the one before;
// it keeps to within half a percent of level 4, its single pass, and level
// 4 to within half a percent of level 3's lazy parse.
TEST_P(LevelOrder, BestLevelIsNoLargerThanTheOneBelow) {
  Bytes data = GetParam().make();
  std::size_t three = PackAndCheck(data, 3).size();
  std::size_t four = PackAndCheck(data, 4).size();
  std::size_t five = PackAndCheck(data, 5).size();
  EXPECT_LE(four * 1000, three * 1005) << "level 3: " << three << " bytes, level 4: " << four;
  EXPECT_LE(five * 1000, four * 1005) << "level 4: " << four << " bytes, level 5: " << five;
}

// Levels 2 and 3 parse lazily and deeper than level 1's greedy parse: each
// keeps to within half a percent of the level below, and level 3 packs no
// larger than level 1.  On counted lines, prices learned from the segment
// before once held them in a pattern of literals and repeats of the latest
// match at twice level 1's size.
TEST_P(LevelOrder, LazyLevelsAreNoLargerThanTheOneBelow) {
  Bytes data = GetParam().make();
  std::size_t sizes[4] = {};
  for (int level = 1; level <= 3; level++) sizes[level] = PackAndCheck(data, level).size();
  EXPECT_LE(sizes[2] * 1000, sizes[1] * 1005) << "level 1: " << sizes[1] << " bytes, level 2: " << sizes[2];
  EXPECT_LE(sizes[3] * 1000, sizes[2] * 1005) << "level 2: " << sizes[2] << " bytes, level 3: " << sizes[3];
  EXPECT_LE(sizes[3], sizes[1]) << "level 1: " << sizes[1] << " bytes, level 3: " << sizes[3];
}

INSTANTIATE_TEST_SUITE_P(Inputs, LevelOrder, testing::ValuesIn(order_cases), CaseName);

// Bytes whose differences are far more regular than sound's (one short
// pattern over and over, an arithmetic run) are weighed as LZ whole, not in
// the 1 KB parts of sound: their matches run to the longest length across
// the parts, near the format's floor of one symbol per longest match.
const InputCase run_cases[] = {
    {"abcde", [] {
       Bytes out;
       for (int i = 0; i < 200000; i++) Append(out, "abcde");
       return out;
     }},
    {"i*7 mod 251", [] {
       Bytes out(1000000);
       for (std::size_t i = 0; i < out.size(); i++) out[i] = static_cast<std::uint8_t>(i * 7 % 251);
       return out;
     }},
};

class RegularRun : public testing::TestWithParam<InputCase> {};

TEST_P(RegularRun, MatchesRunAcrossSoundParts) {
  Bytes data = GetParam().make();
  std::size_t floor_bytes = data.size() / MaxMatchLength / 8;
  for (int level : {1, 3, 5}) {
    std::size_t packed = PackAndCheck(data, level).size();
    EXPECT_LE(packed, floor_bytes * 2) << "level " << level << ": " << packed << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, RegularRun, testing::ValuesIn(run_cases), CaseName);

}  // namespace
