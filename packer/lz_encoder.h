// LZ77 side of the 2.0 compressor: the match finder over the 1 MB window and
// the parsers that turn bytes into the symbols of the main alphabet.
//
// The parsers choose, for every match, the cheapest of the forms the decoder
// knows: a repeat of the latest match (256), a match at one of the four recent
// distances (257 to 260), a two-byte match at a short distance (261 to 268) or
// a new match (270 to 297).  Which forms are open depends on the decoder's
// match history, which the parsers keep in step in a MatchHistory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/format_rules.h"  // the window, the alphabets, slots, bonuses and the match history

// The shortest and longest lengths of each form at a distance, bonus included.
inline unsigned MinNewLength(std::uint32_t distance) { return 3 + NewMatchBonus(distance); }
inline unsigned MaxNewLength(std::uint32_t distance) { return 258 + NewMatchBonus(distance); }
inline unsigned MinRepeatLength(std::uint32_t distance) { return 2 + RepeatBonus(distance); }
inline unsigned MaxRepeatLength(std::uint32_t distance) { return 257 + RepeatBonus(distance); }

// Slot of a length value 0..255 (length less its minimum and bonus).
unsigned LengthSlot(unsigned value);
// Slot of a distance value 0..WindowSize-1 (distance less 1).
inline unsigned DistanceSlot(std::uint32_t value) {
  if (value < 4) return value;
  if (value >= 0x40000) return 32 + (value >> 16);
  unsigned top = 31 - static_cast<unsigned>(__builtin_clz(value));
  return 2 * top + ((value >> (top - 1)) & 1);
}
// Slot of a short distance value 0..255 (distance less 1).
unsigned ShortDistanceSlot(unsigned value);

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

// Estimated price of each symbol in 1/16 bit, for the parsers' choices.
constexpr std::uint32_t CostScale = 16;
constexpr std::uint32_t NoCost = 0x3FFFFFFF;
struct LzCostModel {
  std::uint32_t main[MainAlphabetSize];
  std::uint32_t distance[DistanceAlphabetSize];
  std::uint32_t repeat[RepeatAlphabetSize];
  std::uint32_t literal_average;  // mean price of the literals
  // Price of the length part of a new match, by bonus (0..2) and actual
  // length; of a match at a recent distance, by bonus (0..3) and length.
  std::uint32_t new_length[3][MaxMatchLength + 1];
  std::uint32_t repeat_length[4][MaxMatchLength + 1];
};
void SetDefaultCosts(LzCostModel& model);
void SetCostsFromCounts(LzCostModel& model, const LzCounts& counts);
inline std::uint32_t DistanceCost(const LzCostModel& model, std::uint32_t distance) {
  unsigned slot = DistanceSlot(distance - 1);
  return model.distance[slot] + CostScale * dist_extra[slot];
}
inline std::uint32_t ShortMatchCost(const LzCostModel& model, std::uint32_t distance) {
  unsigned slot = ShortDistanceSlot(distance - 1);
  return model.main[FirstShortDistance + slot] + CostScale * short_dist_extra[slot];
}

// How hard a level looks for matches.
struct LevelSettings {
  bool tree;             // binary trees and optimal parsing, else hash chains and lazy parsing
  unsigned hash_bits;    // size of the 4-byte hash table
  unsigned depth;        // candidates looked at per position
  unsigned nice_length;  // a match this long ends the search
  int lazy;              // hash chains: 1 to look one position ahead before taking a match
  unsigned lazy_length;  // hash chains: a match this long is taken without looking ahead
  unsigned good_length;  // hash chains: looking ahead past a match this long, a quarter of depth will do
  unsigned skip_after;   // after this many positions without a match, search ever more sparsely (0: never)
  int passes;            // optimal parsing: passes over each segment, the later ones priced by the earlier
  bool near_triples;     // look for three-byte matches at short distances
  bool lz_on_all_sound;  // parse every part of sound as LZ too, even where audio clearly wins
};
const LevelSettings& SettingsOfLevel(int level);

// The window's bytes and an index of their positions.  Positions are absolute
// 32-bit numbers that keep growing across the entries of a solid chain; the
// value 0 means "none".
struct MatchFinder {
  std::vector<std::uint8_t> buffer;  // position p is buffer[p - base]; slack bytes follow the end
  std::uint32_t base = 1;
  std::uint32_t end = 1;             // position after the last byte held
  std::uint32_t window_start = 1;    // no match reaches before this position (start of the chain)
  std::uint32_t inserted = 1;        // positions below this are in the index
  // Positions grow along a solid chain; past this they are all moved down (a
  // new chain past half of it starts again from 1).  Tests lower it.
  std::uint32_t rebase_above = 0xF0000000u;
  bool tree = false;
  unsigned hash_bits = 0;
  unsigned depth = 0;                // candidates looked at per position
  unsigned nice_length = 0;          // trees: length of the keys they are ordered by
  std::vector<std::uint32_t> head;   // 4-byte hash: latest position, or root of its tree
  std::vector<std::uint32_t> links;  // chains: previous position per window slot; trees: two children
  std::vector<std::uint32_t> head3;  // 3-byte hash: latest position
  std::vector<std::uint32_t> head2;  // 2-byte value: latest position
};

// Sets the finder up for a level; the history is kept, and re-indexed if the
// level indexes it differently.
void ConfigureFinder(MatchFinder& finder, const LevelSettings& settings);
// Forgets the history: the next position starts a new chain.
void ResetFinder(MatchFinder& finder);
// Makes room for more bytes, keeping those from keep_from on, and appends up
// to count bytes from data; returns how many it took.
std::size_t AppendToFinder(MatchFinder& finder, const std::uint8_t* data, std::size_t count, std::uint32_t keep_from);
// Capacity beyond the window: how many bytes beyond the last WindowSize
// positions before the parse position the finder can hold.
constexpr std::uint32_t FinderLookahead = 4u << 20;

// Parse positions start..end-1 (matches end by end at the latest), appending
// tokens and updating history.  The finder must hold the bytes up to end, and
// have dealt with every position below start.
void ParseLazy(MatchFinder& finder, MatchHistory& history, const LzCostModel& model, const LevelSettings& settings,
               std::uint32_t start, std::uint32_t end, std::vector<LzToken>& tokens);
void ParseOptimal(MatchFinder& finder, MatchHistory& history, LzCostModel& model, const LevelSettings& settings,
                  std::uint32_t start, std::uint32_t end, std::vector<LzToken>& tokens);
// Leaves positions up to end out of the index: no later match will start there.
void SkipPositions(MatchFinder& finder, std::uint32_t end);
