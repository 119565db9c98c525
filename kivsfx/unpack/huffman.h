// Canonical Huffman decoding tables.
//
// Codes are assigned in order of length, shortest first, and within one length
// in increasing symbol order, as consecutive numbers (the canonical codes of
// Deflate).  Code lengths run from 1 to MaxCodeLength bits; 0 means the symbol
// has no code.
// A code of length L is compared as a 16-bit left-justified number: the code
// shifted left by 16 - L.
#pragma once
#include <cstdint>

#include "unpack/format_rules.h"  // MaxCodeLength, the alphabets

// The largest alphabet, that of the main table; every table has this capacity,
// which costs a few kilobytes and lets one record serve all alphabets.
constexpr unsigned MaxAlphabetSize = MainAlphabetSize;

struct DecodeTable {
  std::uint32_t count;          // symbols of the alphabet: the n of the latest build
  std::uint32_t limits[16];     // [L]: exclusive bound of the left-justified codes of length <= L, at most 0xFFFF
  std::uint32_t positions[16];  // [L]: index in symbols of the first symbol of length L
  // The symbols that have a code, by code length, then by symbol.  Entries
  // beyond those the latest build wrote keep earlier values (zero at start).
  std::uint32_t symbols[MaxAlphabetSize];
};

// lengths: n code lengths (0 to 15), one per symbol 0 to n - 1, n at most MaxAlphabetSize.
void BuildDecodeTable(const unsigned char* lengths, DecodeTable& table, unsigned n);
// Decodes one symbol and consumes its code.  Any input gives a symbol of the
// table: bits that match no code of length 14 or less are taken as length 15,
// and an index past the symbols is replaced by 0.
unsigned DecodeSymbol(const DecodeTable& table);

// The fast path's companion of a DecodeTable: the next QuickBits bits of the
// input index an entry that holds the symbol and its code length, for every
// code of length QuickBits or less; an entry of length 0 sends the decoder to
// the comparisons (LongCodeLength).  Every limit of length L <= QuickBits is a
// multiple of 2^(16 - QuickBits) (the clamped 0xFFFF compares, against the even
// values that are looked up, like 0x10000), so the top QuickBits bits decide
// every length up to QuickBits exactly, whatever the code lengths were, damaged
// ones included.
constexpr unsigned QuickBits = 10;
constexpr unsigned QuickLengthBits = 4;
constexpr unsigned QuickLengthMask = (1u << QuickLengthBits) - 1;
struct QuickTable {
  std::uint16_t entries[1u << QuickBits];  // symbol << QuickLengthBits | length, or 0
};
static_assert(MaxAlphabetSize << QuickLengthBits <= 0xFFFF, "a quick entry holds any symbol");

void BuildQuickTable(const DecodeTable& table, QuickTable& quick);
// For v, the next 16 bits with the lowest one cleared, whose top QuickBits
// bits matched no quick entry: the length that DecodeSymbol takes.
unsigned LongCodeLength(const DecodeTable& table, unsigned v);
// The symbol of the code of length length that begins v, as DecodeSymbol finds it.
unsigned SymbolOfCode(const DecodeTable& table, unsigned v, unsigned length);

// The symbol whose code begins next16, the next 16 input bits, and the
// length of that code: what DecodeSymbol gives and consumes on the same bits.
inline unsigned LookUpSymbol(const QuickTable& quick, const DecodeTable& table, unsigned next16, unsigned& length) {
  unsigned entry = quick.entries[next16 >> (16 - QuickBits)];
  length = entry & QuickLengthMask;
  if (length != 0) [[likely]]
    return entry >> QuickLengthBits;
  unsigned v = next16 & 0xFFFE;
  length = LongCodeLength(table, v);
  return SymbolOfCode(table, v, length);
}
