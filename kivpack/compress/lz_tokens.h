// LZ tokens: the symbols of the main alphabet that the parsers choose and the
// block writer sends, the match history that decides which of them are open,
// and their counts.  Every LZ part of the compressor speaks in these terms.
//
// A match takes one of the forms the decoder knows: a repeat of the latest
// match (256), a match at one of the four recent distances (257 to 260), a
// two-byte match at a short distance (261 to 268) or a new match (270 to 297).
// Which forms are open depends on the decoder's match history, which the
// compressor keeps in step in a MatchHistory.
#pragma once
#include <cstddef>
#include <cstdint>

#include "unpack/format_rules.h"  // the window, the alphabets, slots, bonuses and the match history

// The shortest and longest lengths of each form at a distance, bonus included.
inline unsigned MinNewLength(std::uint32_t distance) { return MinNewMatchLength + NewMatchBonus(distance); }
inline unsigned MaxNewLength(std::uint32_t distance) {
  return MinNewMatchLength + MaxLengthValue + NewMatchBonus(distance);
}
inline unsigned MinRepeatLength(std::uint32_t distance) { return MinRepeatMatchLength + RepeatBonus(distance); }
inline unsigned MaxRepeatLength(std::uint32_t distance) {
  return MinRepeatMatchLength + MaxLengthValue + RepeatBonus(distance);
}

// The slot of every length value and short distance value, looked up: the
// parsers ask at every length they price, so the look-up is inline here.
struct SlotTables {
  std::uint8_t length[MaxLengthValue + 1];
  std::uint8_t short_distance[MaxShortDistance];
};

constexpr SlotTables MakeSlotTables() {
  SlotTables t{};
  for (unsigned k = 0; k < LengthSlots; k++)
    for (unsigned v = length_base[k]; v < length_base[k] + (1u << length_extra[k]); v++) t.length[v] = static_cast<std::uint8_t>(k);
  for (unsigned k = 0; k < ShortDistanceSlots; k++)
    for (unsigned v = short_dist_base[k]; v < short_dist_base[k] + (1u << short_dist_extra[k]); v++)
      t.short_distance[v] = static_cast<std::uint8_t>(k);
  return t;
}
inline constexpr SlotTables slot_tables = MakeSlotTables();

// Slot of a length value 0..MaxLengthValue (length less its minimum and bonus).
inline unsigned LengthSlot(unsigned value) { return slot_tables.length[value]; }
// Slot of a distance value 0..WindowSize-1 (distance less 1), computed from
// the three runs of slots: one value each; two slots to a power of two, told
// apart by the bit below the top one; and the wide slots, where the slot is
// the value's top bits plus a fixed offset.
constexpr unsigned WideDistanceSlotBits = dist_extra[FirstWideDistanceSlot];
constexpr unsigned WideDistanceSlotOffset =
    FirstWideDistanceSlot - (dist_base[FirstWideDistanceSlot] >> WideDistanceSlotBits);
constexpr unsigned DistanceSlot(std::uint32_t value) {
  if (value < SingleDistanceSlots) return value;
  if (value >= dist_base[FirstWideDistanceSlot]) return WideDistanceSlotOffset + (value >> WideDistanceSlotBits);
  unsigned top = 31 - static_cast<unsigned>(__builtin_clz(value));
  return 2 * top + ((value >> (top - 1)) & 1);
}
// Every slot's first and last value fall in that slot.
constexpr bool DistanceSlotMatchesTheTable() {
  for (unsigned k = 0; k < DistanceAlphabetSize; k++)
    if (DistanceSlot(dist_base[k]) != k || DistanceSlot(dist_base[k] + (1u << dist_extra[k]) - 1) != k) return false;
  return true;
}
static_assert(DistanceSlotMatchesTheTable());
// Slot of a short distance value 0..MaxShortDistance-1 (distance less 1).
inline unsigned ShortDistanceSlot(unsigned value) { return slot_tables.short_distance[value]; }

// One symbol of the main alphabet with what it needs: for a literal, symbol is
// the byte; for a match, length and distance are the actual ones (bonus
// included) and symbol is the form chosen (for forms with slots, the slot's
// symbol).
struct LzToken {
  std::uint32_t distance;
  std::uint16_t symbol;
  std::uint16_t length;
};

// Symbol counts of LZ tokens, and the extra bits they carry.
struct LzCounts {
  std::uint32_t main[MainAlphabetSize];
  std::uint32_t distance[DistanceAlphabetSize];
  std::uint32_t repeat[RepeatAlphabetSize];
  std::uint64_t extra_bits;
};
void CountTokens(const LzToken* tokens, std::size_t count, LzCounts& counts);
void AddCounts(LzCounts& into, const LzCounts& from);
// Bits of tokens sent with codes made for them: each symbol at -log2 of its
// share but at least the one bit of a Huffman code, extra bits included; what
// alternative parses of a segment are weighed by.
double EstimateTokenBits(const LzToken* tokens, std::size_t count);
