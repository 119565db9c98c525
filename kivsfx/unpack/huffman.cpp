// Canonical Huffman decoding tables.
#include "unpack/huffman.h"

#include <cstring>

#include "unpack/bit_input.h"  // PeekBits16, SkipBits

void BuildDecodeTable(const unsigned char* lengths, DecodeTable& table, unsigned n) {
  unsigned counts[16] = {};
  for (unsigned i = 0; i < n; i++) counts[lengths[i] & 15]++;
  counts[0] = 0;

  // N counts the codes of length L at the next length's scale; shifted to 16
  // bits it is the sum of counts[k] * 2^(16 - k) for k <= L, the bound of the
  // codes of length L and shorter.  It never wraps: at most 298 codes of at
  // most 2^15 each.  A complete code reaches 0x10000 at its longest length,
  // which the clamp keeps within 16 bits.
  table.limits[0] = 0;
  table.positions[0] = 0;
  std::uint32_t next_code = 0;
  for (unsigned length = 1; length <= MaxCodeLength; length++) {
    next_code = (next_code + counts[length]) * 2;
    std::uint32_t limit = next_code << (15 - length);
    table.limits[length] = limit > 0xFFFF ? 0xFFFF : limit;
    table.positions[length] = table.positions[length - 1] + counts[length - 1];
  }

  std::uint32_t next[16];
  for (unsigned length = 0; length < 16; length++) next[length] = table.positions[length];
  for (unsigned i = 0; i < n; i++)
    if (lengths[i] != 0) table.symbols[next[lengths[i] & 15]++] = i;
  table.count = n;
}

unsigned SymbolOfCode(const DecodeTable& table, unsigned v, unsigned length) {
  std::uint32_t index = ((v - table.limits[length - 1]) >> (16 - length)) + table.positions[length];
  if (index >= table.count) index = 0;
  return table.symbols[index];
}

unsigned DecodeSymbol(const DecodeTable& table) {
  // The lowest bit is dropped so that a code made only of 1 bits still lies
  // below a limit clamped to 0xFFFF.
  unsigned v = PeekBits16() & 0xFFFE;
  const std::uint32_t* limits = table.limits;
  // The limits never decrease with the length, so this bisection finds the
  // shortest length whose limit lies above v, in at most four comparisons;
  // bits that stay at or above limits[14] are taken as a code of length 15.
  unsigned length;
  if (v < limits[8]) {
    if (v < limits[4]) {
      if (v < limits[2])
        length = v < limits[1] ? 1 : 2;
      else
        length = v < limits[3] ? 3 : 4;
    } else {
      if (v < limits[6])
        length = v < limits[5] ? 5 : 6;
      else
        length = v < limits[7] ? 7 : 8;
    }
  } else {
    if (v < limits[12]) {
      if (v < limits[10])
        length = v < limits[9] ? 9 : 10;
      else
        length = v < limits[11] ? 11 : 12;
    } else {
      if (v < limits[14])
        length = v < limits[13] ? 13 : 14;
      else
        length = 15;
    }
  }
  SkipBits(length);
  return SymbolOfCode(table, v, length);
}

unsigned LongCodeLength(const DecodeTable& table, unsigned v) {
  for (unsigned length = QuickBits + 1; length < MaxCodeLength; length++)
    if (v < table.limits[length]) return length;
  return MaxCodeLength;
}

void BuildQuickTable(const DecodeTable& table, QuickTable& quick) {
  constexpr unsigned drop = 16 - QuickBits;
  // The clamped limit of a complete code stands for 0x10000: every looked-up
  // value is even, so it lies below 0xFFFF exactly when it lies below 0x10000.
  auto prefix_bound = [](std::uint32_t limit) { return (limit == 0xFFFF ? 0x10000u : limit) >> drop; };
  unsigned prefix = 0;
  for (unsigned length = 1; length <= QuickBits; length++) {
    // The prefixes of length `length` run from the bound of the shorter codes
    // to this length's bound; both are multiples of one code's share, so each
    // code fills whole runs of `share` entries.
    unsigned end = prefix_bound(table.limits[length]);
    unsigned share = 1u << (QuickBits - length);
    // Successive codes of one length take successive symbols: the index that
    // SymbolOfCode computes grows by one from each code to the next.
    std::uint32_t index = (((prefix << drop) - table.limits[length - 1]) >> (16 - length)) + table.positions[length];
    for (; prefix < end; prefix += share, index++) {
      unsigned symbol = table.symbols[index < table.count ? index : 0];
      auto entry = static_cast<std::uint16_t>(symbol << QuickLengthBits | length);
      if (share >= 4) {
        // Codes of 8 bits or fewer fill runs of four entries or more, a word at a time.
        const std::uint64_t four = entry * 0x0001000100010001u;
        for (unsigned k = 0; k < share; k += 4) std::memcpy(&quick.entries[prefix + k], &four, 8);
      } else {
        for (unsigned k = 0; k < share; k++) quick.entries[prefix + k] = entry;
      }
    }
  }
  for (; prefix < (1u << QuickBits); prefix++) quick.entries[prefix] = 0;
}
