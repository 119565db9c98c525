// Code lengths of the compressor's Huffman codes: within the decoder's 15
// bits, complete, and as short in total as an unlimited Huffman code whenever
// the limit does not bind.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "compress/huffman_encoder.h"

namespace {

// Total size of an unlimited Huffman code, by merging the two lightest.
std::uint64_t UnlimitedHuffmanBits(const std::vector<std::uint32_t>& freqs) {
  std::priority_queue<std::uint64_t, std::vector<std::uint64_t>, std::greater<>> heap;
  for (std::uint32_t f : freqs)
    if (f != 0) heap.push(f);
  // With one symbol nothing is merged and the loop would count no bits; a 1-bit code costs its
  // frequency.
  if (heap.size() == 1) return heap.top();
  std::uint64_t bits = 0;
  while (heap.size() > 1) {
    std::uint64_t a = heap.top();
    heap.pop();
    std::uint64_t b = heap.top();
    heap.pop();
    // Each merge puts one more bit on every symbol beneath it, so the merged weights add up to the
    // total. Weights 1, 1, 2 merge to 2, then 4: 6 bits, the same as 1*2 + 1*2 + 2*1.
    bits += a + b;
    heap.push(a + b);
  }
  return bits;
}

struct LengthCase {
  const char* name;
  std::vector<std::uint32_t> freqs;
};

std::vector<LengthCase> Cases() {
  std::vector<LengthCase> cases;
  cases.push_back({"one symbol", {0, 0, 5, 0}});
  cases.push_back({"two symbols", {1, 0, 0, 1000}});
  cases.push_back({"all equal", std::vector<std::uint32_t>(298, 7)});
  std::vector<std::uint32_t> fibonacci(40, 0);
  // With Fibonacci weights each merge takes in just the next weight, so the tree is a chain, the
  // deepest shape for its total. Forty of them still sum to less than 2^32.
  std::uint32_t a = 1, b = 1;
  for (std::uint32_t& f : fibonacci) {
    f = a;
    std::uint32_t c = a + b;
    a = b;
    b = c;
  }
  cases.push_back({"fibonacci: unlimited depth 39", fibonacci});
  std::mt19937 rng(1);
  for (int n : {19, 48, 257, 298, 1028}) {
    std::vector<std::uint32_t> freqs(static_cast<std::size_t>(n));
    // About a third of the symbols are unused. The rest are at least 1, and the division spreads
    // them from a few units to nearly a million.
    for (auto& f : freqs) f = rng() % 3 == 0 ? 0 : 1 + (rng() % 1000) * (rng() % 1000) / (1 + rng() % 999);
    cases.push_back({"random", freqs});
  }
  std::vector<std::uint32_t> skewed(298, 1);
  skewed[32] = 1u << 30;
  cases.push_back({"one dominant symbol", skewed});
  return cases;
}

TEST(CompressHuffman, LengthsAreCompleteLimitedAndMinimal) {
  for (const LengthCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    int n = static_cast<int>(c.freqs.size());
    std::vector<std::uint8_t> lengths(c.freqs.size());
    BuildCodeLengths(c.freqs.data(), n, MaxCodeLength, lengths.data());
    int used = 0;
    // Sum of 2^-length over the used symbols. Lengths this short add without rounding in a double,
    // so the test for exactly 1 below is sound.
    double kraft = 0;
    unsigned longest = 0;
    for (int i = 0; i < n; i++) {
      EXPECT_EQ(c.freqs[i] != 0, lengths[i] != 0) << "symbol " << i;
      if (lengths[i] == 0) continue;
      used++;
      kraft += std::ldexp(1.0, -lengths[i]);
      longest = std::max<unsigned>(longest, lengths[i]);
    }
    EXPECT_LE(longest, MaxCodeLength);
    // A lone symbol with a nonzero length fills at most half the code space, so completeness is
    // asked only of two or more.
    if (used > 1) {
      EXPECT_EQ(kraft, 1.0);
    }
    // A length equal to the limit may mean that the limit cost some bits, so the totals are
    // compared only when every code is shorter.
    if (longest < MaxCodeLength && used > 1) {
      EXPECT_EQ(CodedBits(c.freqs.data(), lengths.data(), n), UnlimitedHuffmanBits(c.freqs));
    }
  }
}

TEST(CompressHuffman, FibonacciWeightsHitTheLimit) {
  // Thirty such weights would reach depth 29 without a limit, so 15 has to bind.
  std::vector<std::uint32_t> freqs(30);
  std::uint32_t a = 1, b = 1;
  for (auto& f : freqs) {
    f = a;
    std::uint32_t c = a + b;
    a = b;
    b = c;
  }
  std::vector<std::uint8_t> lengths(30);
  BuildCodeLengths(freqs.data(), 30, MaxCodeLength, lengths.data());
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), MaxCodeLength);
  // Tighter limits hold too, at a cost that grows as the limit shrinks.
  std::uint64_t previous = 0;
  // Five is the least that can work: 2^5 gives 32 codes for 30 symbols, 2^4 only 16.
  for (int limit = 15; limit >= 5; limit--) {
    BuildCodeLengths(freqs.data(), 30, limit, lengths.data());
    EXPECT_LE(*std::max_element(lengths.begin(), lengths.end()), limit);
    std::uint64_t bits = CodedBits(freqs.data(), lengths.data(), 30);
    // Any code that fits a limit also fits the next looser one, so tightening can never make the
    // best total smaller.
    EXPECT_GE(bits, previous);
    previous = bits;
  }
}

TEST(CompressHuffman, EqualFrequenciesNeverGiveTheLowerSymbolTheLongerCode) {
  // 3 symbols of equal weight: one gets a 1-bit code, and it is the lowest.
  std::uint32_t freqs[5] = {4, 0, 4, 0, 4};
  std::uint8_t lengths[5];
  BuildCodeLengths(freqs, 5, MaxCodeLength, lengths);
  EXPECT_EQ(lengths[0], 1);
  EXPECT_EQ(lengths[2], 2);
  EXPECT_EQ(lengths[4], 2);
}

TEST(CompressHuffman, CanonicalCodesFollowLengthThenSymbol) {
  // Lengths 2, 1, 3, 3 give the codes 10, 0, 110, 111.
  const std::uint8_t lengths[4] = {2, 1, 3, 3};
  std::uint16_t codes[4];
  // Codes count up within a length and double on moving to the next: 0 for length 1, (0+1)*2 = 10
  // for length 2, (10+1)*2 = 110 for length 3, then 111.
  BuildCanonicalCodes(lengths, 4, codes);
  EXPECT_EQ(codes[0], 0b10);
  EXPECT_EQ(codes[1], 0b0);
  EXPECT_EQ(codes[2], 0b110);
  EXPECT_EQ(codes[3], 0b111);
}

}  // namespace
