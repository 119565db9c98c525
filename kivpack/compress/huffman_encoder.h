// Canonical Huffman codes for the 2.0 compressor.
//
// The decoder builds its tables from code lengths alone: codes are handed out
// shortest first and, within one length, in increasing symbol order.  So the
// compressor only chooses the lengths (at most MaxCodeLength bits) and derives
// the codes the same way.
#pragma once
#include <cstdint>

#include "unpack/format_rules.h"  // MaxCodeLength: the longest code the decoder reads

// Fills lengths[0..count-1] with code lengths of at most max_length bits that
// minimise the sum of freqs[i] * lengths[i] (package-merge).  Symbols of
// frequency 0 get no code (length 0).  A lone used symbol gets length 1.
// Among symbols of equal frequency the lower symbol never gets the longer code.
// Preconditions: count <= MaxSetSize, the used symbols fit: their number <= 2^max_length.
void BuildCodeLengths(const std::uint32_t* freqs, int count, int max_length, std::uint8_t* lengths);

// Fills codes[i] with the canonical code of symbol i (right-aligned, to be
// written with lengths[i] bits), 0 for symbols without a code.
void BuildCanonicalCodes(const std::uint8_t* lengths, int count, std::uint16_t* codes);

// Sum of freqs[i] * lengths[i].
std::uint64_t CodedBits(const std::uint32_t* freqs, const std::uint8_t* lengths, int count);

// True when every symbol with a frequency has a code in lengths.
bool CoversAll(const std::uint32_t* freqs, const std::uint8_t* lengths, int count);
