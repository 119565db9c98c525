// Bit reads, decoding tables, and the table-driven lookup against DecodeSymbol.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support/bit_writer_for_tests.h"
#include "support/unpack_harness_for_tests.h"
#include "unpack/bit_input.h"
#include "unpack/huffman.h"

namespace {

using kivtest::Buffers;

// Places bytes, then zeros, at the start of the input buffer and the read
// position on bit bit_pos of the first byte.
void SetInput(const std::vector<std::uint8_t>& bytes, unsigned bit_pos = 0) {
  unsigned char* data = Buffers().input.data();
  for (unsigned i = 0; i < 4; i++) data[i] = i < bytes.size() ? bytes[i] : 0;
  bit_input.byte_pos = 0;
  bit_input.bit_pos = bit_pos;
}

unsigned BitsConsumed() { return bit_input.byte_pos * 8 + bit_input.bit_pos; }

TEST(UnpackBitInput, PeekTakesSixteenBitsFromTwoOrThreeBytes) {
  SetInput({0xA5, 0x3C, 0xFF});
  EXPECT_EQ(PeekBits16(), 0xA53Cu);
  SetInput({0xA5, 0x3C, 0xFF}, 7);
  EXPECT_EQ(PeekBits16(), 0x9E7Fu);  // the last bit of 0xA5, all of 0x3C, seven bits of 0xFF
}

TEST(UnpackBitInput, SkipAndReadMoveByteAndBitPositions) {
  SetInput({0xA5, 0x3C, 0xFF, 0x00}, 3);
  SkipBits(16);
  EXPECT_EQ(bit_input.byte_pos, 2u);
  EXPECT_EQ(bit_input.bit_pos, 3u);
  SetInput({0xA5, 0x3C});
  EXPECT_EQ(ReadBits(3), 5u);  // 101
  EXPECT_EQ(ReadBits(0), 0u);
  EXPECT_EQ(BitsConsumed(), 3u);
  EXPECT_EQ(ReadBits(9), 0x053u);  // 0 0101 0011
  EXPECT_EQ(BitsConsumed(), 12u);
}

struct DecodeCase {
  std::vector<std::uint8_t> input;
  unsigned symbol;
  unsigned consumed;
};

// Lengths 2, 1, 3, 3 give the codes 10, 0, 110 and 111.  The limit of length 3
// is clamped to 0xFFFF, yet 111 still decodes.
TEST(UnpackDecodeTable, CompleteCodeOfFourSymbols) {
  DecodeTable table{};
  const unsigned char lengths[] = {2, 1, 3, 3};
  BuildDecodeTable(lengths, table, 4);
  EXPECT_EQ(table.limits[3], 0xFFFFu);
  for (const DecodeCase& c : std::vector<DecodeCase>{
           {{0x80}, 0, 2}, {{0x00}, 1, 1}, {{0xC0}, 2, 3}, {{0xE0}, 3, 3}, {{0xFF, 0xFF, 0xFF}, 3, 3}}) {
    SetInput(c.input);
    EXPECT_EQ(DecodeSymbol(table), c.symbol);
    EXPECT_EQ(BitsConsumed(), c.consumed);
  }
}

// One code of length 1 (symbol 1, code 0).  Input starting with 1 matches no
// code: it is taken as 15 bits, and the index computed from them picks a
// symbol entry, earlier contents included, or symbols[0] when past count.
TEST(UnpackDecodeTable, SingleCodeAndBitsThatMatchNoCode) {
  DecodeTable table{};
  const unsigned char earlier[] = {2, 2, 2, 2};  // leaves symbols 0, 1, 2, 3
  BuildDecodeTable(earlier, table, 4);
  const unsigned char lengths[] = {0, 1, 0, 0};
  BuildDecodeTable(lengths, table, 4);
  // 1000 0000 0000 000x: index (0x8000 - limits[14]) >> 1 + positions[15] = 0 + 1.
  for (const DecodeCase& c : std::vector<DecodeCase>{{{0x00}, 1, 1},
                                                     {{0x80, 0x00}, 1, 15},  // symbols[1], left by the earlier build
                                                     {{0x80, 0x02}, 2, 15},  // symbols[2], left by the earlier build
                                                     {{0xFF, 0xFF}, 1, 15}}) {  // index past count: symbols[0]
    SetInput(c.input);
    EXPECT_EQ(DecodeSymbol(table), c.symbol);
    EXPECT_EQ(BitsConsumed(), c.consumed);
  }
}

TEST(UnpackDecodeTable, AllZeroLengthsTakeFifteenBitsOfAnyInput) {
  DecodeTable table{};
  const std::vector<unsigned char> lengths(19, 0);
  BuildDecodeTable(lengths.data(), table, 19);
  for (std::uint8_t first : {0x00, 0x5A, 0xFF}) {
    SetInput({first, 0x00, 0x00});
    EXPECT_EQ(DecodeSymbol(table), 0u);  // symbols[0] of a table never built with codes
    EXPECT_EQ(BitsConsumed(), 15u);
  }
}

// Lengths of every kind the decoder can meet: complete codes with long codes,
// incomplete ones, oversubscribed (damaged) ones, a single code, none.
std::vector<std::vector<std::uint8_t>> TablesToLookUp(unsigned n, std::mt19937& rng) {
  std::vector<std::vector<std::uint8_t>> sets;
  sets.push_back(std::vector<std::uint8_t>(n, 0));  // no codes
  std::vector<std::uint8_t> single(n, 0);
  single[n - 1] = 1;
  sets.push_back(single);
  for (int k = 0; k < 6; k++) sets.push_back(kivtest::RandomCompleteLengths(rng, n, 2 + rng() % (n - 1)));  // complete
  for (int k = 0; k < 4; k++) {  // incomplete: a complete code with some codes taken out
    auto l = kivtest::RandomCompleteLengths(rng, n, 2 + rng() % (n - 1));
    for (auto& x : l)
      if (rng() % 3 == 0) x = 0;
    sets.push_back(l);
  }
  for (int k = 0; k < 4; k++) {  // damaged: any lengths
    std::vector<std::uint8_t> l(n);
    for (auto& x : l) x = static_cast<std::uint8_t>(rng() % 16);
    sets.push_back(l);
  }
  std::vector<std::uint8_t> longest(n, 15);  // oversubscribed at the longest length
  sets.push_back(longest);
  return sets;
}

// For every 16-bit window of input, the lookup gives the symbol and length that
// DecodeSymbol gives and consumes.  Builds reuse one table, so entries left by
// earlier builds take part as they do in the decoder.
TEST(UnpackQuickTable, AgreesWithDecodeSymbolOnEverySixteenBitWindow) {
  std::mt19937 rng(2024);
  for (unsigned n : {298u, 257u, 48u, 28u, 19u}) {
    DecodeTable table{};
    QuickTable quick{};
    for (const auto& lengths : TablesToLookUp(n, rng)) {
      BuildDecodeTable(lengths.data(), table, n);
      BuildQuickTable(table, quick);
      unsigned mismatches = 0;
      for (unsigned window = 0; window < 0x10000; window++) {
        unsigned bit_pos = window & 7;  // the position within the byte does not matter; vary it anyway
        std::uint32_t three = window << (8 - bit_pos);
        SetInput({static_cast<std::uint8_t>(three >> 16), static_cast<std::uint8_t>(three >> 8),
                  static_cast<std::uint8_t>(three)},
                 bit_pos);
        unsigned expected = DecodeSymbol(table);
        unsigned expected_length = BitsConsumed() - bit_pos;
        unsigned length = 0;
        unsigned symbol = LookUpSymbol(quick, table, window, length);
        if (symbol != expected || length != expected_length) mismatches++;
      }
      EXPECT_EQ(mismatches, 0u) << "alphabet " << n;
    }
  }
}

}  // namespace
