// The CRC-32.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "checksum/crc32.h"

namespace {

// The CRC, whichever way the processor computes it (by tables, or by
// carry-less multiplies for the bulk), against the polynomial bit by bit:
// every length around the 16- and 64-byte steps, every alignment, and a
// running value carried across calls of every split.
TEST(Crc32, MatchesThePolynomialForEveryLengthAlignmentAndSplit) {
  BuildCrcTable();
  auto bitwise = [](std::uint32_t crc, const unsigned char* p, std::size_t n) {
    while (n--) {
      crc ^= *p++;
      for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
  };
  std::vector<unsigned char> data(4096 + 16);
  std::uint32_t seed = 12345;
  for (auto& b : data) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 23);
  for (std::size_t offset = 0; offset < 16; offset++)
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u, 4096u}) {
      const unsigned char* p = data.data() + offset;
      EXPECT_EQ(Crc32Update(CrcStart, p, length), bitwise(CrcStart, p, length)) << offset << "+" << length;
    }
  const unsigned char* p = data.data();
  std::uint32_t whole = bitwise(0x12345678u, p, 1500);
  for (std::size_t split = 0; split <= 1500; split += 7)
    EXPECT_EQ(Crc32Update(Crc32Update(0x12345678u, p, split), p + split, 1500 - split), whole) << split;
}

// A header's checksum is the low half of the complemented running CRC, and
// nothing else passes: the build that the programs and these tests share is
// never the fuzzers' mode, in which every checksum passes.
TEST(Crc32, HeaderChecksumTakesOnlyItsOwnValue) {
  const std::uint32_t running = 0x1234ABCD;
  EXPECT_TRUE(Crc16Matches(running, 0x5432));
  for (std::uint16_t flip = 1; flip != 0; flip <<= 1) EXPECT_FALSE(Crc16Matches(running, 0x5432 ^ flip)) << flip;
}

}  // namespace
