// The rules of the 2.0 packed stream that the decoder and the packer both
// follow, each written once: the window, the longest code and match, the
// alphabets and their special symbols, the runs of code lengths, how a table
// set begins and where each table lies in it, the slot tables, the lengths of
// each form of match with the bonus of far ones, and the match history.
// The audio predictor, which both run byte for byte, comes with them.
#pragma once
#include <cstdint>

#include "unpack/audio.h"

// ---- The window and the longest code ----

// A match reaches back at most this far; the decoder's window holds as much.
constexpr unsigned WindowSize = 1u << 20;
constexpr unsigned WindowMask = WindowSize - 1;
// Code lengths run from 1 to this; 0 means the symbol has no code.
constexpr unsigned MaxCodeLength = 15;

// ---- Alphabets ----

constexpr unsigned MainAlphabetSize = 298;
constexpr unsigned DistanceAlphabetSize = 48;
constexpr unsigned RepeatAlphabetSize = 28;
constexpr unsigned CodeLengthAlphabetSize = 19;
constexpr unsigned AudioAlphabetSize = 257;
constexpr unsigned MaxAudioChannels = 4;

// Symbols of the main alphabet: the literals, then the forms of a match.
constexpr unsigned LiteralCount = 256;         // 0 to 255: the byte itself
constexpr unsigned RepeatLastMatch = 256;
constexpr unsigned FirstRecentDistance = 257;  // 257 to 260: the 1st to 4th latest distance
constexpr unsigned FirstShortDistance = 261;   // 261 to 268: ShortMatchLength at a short distance
constexpr unsigned MainTableSwitch = 269;
constexpr unsigned FirstLengthSlot = 270;      // 270 to 297: a new match
// The symbol of an audio table beyond the 256 deltas.
constexpr unsigned AudioTableSwitch = 256;

// Codes of the code-length alphabet beyond 0 to 15 (a length, or its change
// mod 16 against the previous set): runs, with the bits that follow.
constexpr unsigned RepeatPrevious = 16;  // 3 to 6 copies of the length before: 2 more bits
constexpr unsigned ShortZeros = 17;      // 3 to 10 zeros: 3 more bits
constexpr unsigned LongZeros = 18;       // 11 to 138 zeros: 7 more bits
// Each run's extra bits, and its shortest and longest run (extra bits 0 and all 1).
constexpr unsigned RepeatPreviousBits = 2;
constexpr unsigned RepeatPreviousMinRun = 3;
constexpr unsigned RepeatPreviousMaxRun = RepeatPreviousMinRun + (1u << RepeatPreviousBits) - 1;  // 6
constexpr unsigned ShortZerosBits = 3;
constexpr unsigned ShortZerosMinRun = 3;
constexpr unsigned ShortZerosMaxRun = ShortZerosMinRun + (1u << ShortZerosBits) - 1;  // 10
constexpr unsigned LongZerosBits = 7;
constexpr unsigned LongZerosMinRun = 11;
constexpr unsigned LongZerosMaxRun = LongZerosMinRun + (1u << LongZerosBits) - 1;  // 138
static_assert(LongZerosMinRun == ShortZerosMaxRun + 1, "the two runs of zeros cover 3 to 138 without a gap");
// A code below RepeatPrevious is a length, or its change against the previous
// set's length at the same position: taken mod 16, by this mask.
constexpr unsigned CodeLengthMask = 15;
static_assert(CodeLengthMask + 1 == RepeatPrevious && CodeLengthMask == MaxCodeLength);

// ---- Table sets ----
// A set begins with its audio bit and its keep bit; an audio set then sends
// its channel count less 1, in ChannelCountBits; then come the code lengths
// of the code-length alphabet, CodeLengthTableBits each, and the set's code
// lengths coded with them.
constexpr unsigned ChannelCountBits = 2;
static_assert((1u << ChannelCountBits) == MaxAudioChannels);
constexpr unsigned CodeLengthTableBits = 4;
static_assert(MaxCodeLength < (1u << CodeLengthTableBits));
// An LZ set sends the code lengths of the main, the distance and the repeat
// table one after the other; an audio set one table of AudioAlphabetSize
// lengths per channel.  Each table's lengths start at its offset in the set.
constexpr unsigned DistanceTableAt = MainAlphabetSize;
constexpr unsigned RepeatTableAt = DistanceTableAt + DistanceAlphabetSize;
constexpr unsigned LzSetSize = RepeatTableAt + RepeatAlphabetSize;      // 374
constexpr unsigned MaxSetSize = AudioAlphabetSize * MaxAudioChannels;  // 1028

// ---- Slot tables ----
// Each slot stands for base to base + 2^extra - 1, the extra bits following
// the slot's code.  Length values have LengthSlots slots (symbols
// FirstLengthSlot on of the main alphabet, and the repeat alphabet), short
// distances ShortDistanceSlots (symbols FirstShortDistance on), distances the
// distance alphabet.
constexpr unsigned LengthSlots = 28;
constexpr unsigned ShortDistanceSlots = 8;
inline constexpr std::uint8_t length_base[LengthSlots] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                                          24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::uint8_t length_extra[LengthSlots] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                           2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr std::uint32_t dist_base[DistanceAlphabetSize] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr std::uint8_t dist_extra[DistanceAlphabetSize] = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
    7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
    15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr std::uint8_t short_dist_base[ShortDistanceSlots] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr std::uint8_t short_dist_extra[ShortDistanceSlots] = {2, 2, 3, 4, 5, 6, 6, 6};

// Every base follows the one before by the values its extra bits cover, so
// each table covers one range without gap or overlap, from 0 to its end.
template <typename Base, typename Extra, unsigned N>
constexpr std::uint32_t SlotRangeEnd(const Base (&base)[N], const Extra (&extra)[N]) {
  for (unsigned i = 1; i < N; i++)
    if (base[i] != base[i - 1] + (1u << extra[i - 1])) return 0;
  return base[0] == 0 ? base[N - 1] + (1u << extra[N - 1]) : 0;
}
// The most extra bits that follow a slot's code.
template <typename Extra, unsigned N>
constexpr unsigned MostExtraBits(const Extra (&extra)[N]) {
  unsigned most = 0;
  for (unsigned i = 0; i < N; i++)
    if (extra[i] > most) most = extra[i];
  return most;
}

static_assert(SlotRangeEnd(dist_base, dist_extra) == 1u << 20, "distances 1 to 2^20");
// Distances run from 1 to the window's size, so a match never reads past one
// turn of the window.
static_assert(dist_base[47] + 1 + (1u << dist_extra[47]) - 1 == WindowSize);
static_assert(RepeatAlphabetSize == LengthSlots && LiteralCount == RepeatLastMatch);
static_assert(FirstLengthSlot + LengthSlots == MainAlphabetSize);
static_assert(MainTableSwitch == FirstShortDistance + ShortDistanceSlots);

// The distance slots fall in three runs: the first SingleDistanceSlots hold
// one distance each; from there two slots share each power of two; from
// FirstWideDistanceSlot on every slot spans the most extra bits.
constexpr unsigned SingleDistanceSlots = 4;
constexpr unsigned FirstWideDistanceSlot = 36;
constexpr bool DistanceSlotsInThreeRuns() {
  for (unsigned k = 0; k < DistanceAlphabetSize; k++) {
    unsigned extra = k < SingleDistanceSlots      ? 0
                     : k < FirstWideDistanceSlot ? k / 2 - 1
                                                 : MostExtraBits(dist_extra);
    if (dist_extra[k] != extra) return false;
  }
  return true;
}
static_assert(DistanceSlotsInThreeRuns());

// ---- Match lengths ----
// A match sends a length value of 0 to MaxLengthValue (a slot of length_base
// and its extra bits).  A new match is its value plus MinNewMatchLength, a
// match at a recent distance its value plus MinRepeatMatchLength.  Both get
// extra length at long distances, whose short lengths would not pay for
// themselves: new matches from MidDistance and from FarDistance, matches at a
// recent distance from NearDistance as well.  The packer sends the length
// less that bonus.  A match at a short distance is ShortMatchLength long.
constexpr unsigned MaxLengthValue = 255;
constexpr unsigned MinNewMatchLength = 3;
constexpr unsigned MinRepeatMatchLength = 2;
constexpr unsigned ShortMatchLength = 2;
static_assert(SlotRangeEnd(length_base, length_extra) == MaxLengthValue + 1, "length values 0 to 255");
// No match of any form is shorter; a new match is longer.
constexpr unsigned MinMatchLength = 2;
static_assert(MinMatchLength == MinRepeatMatchLength && MinMatchLength == ShortMatchLength &&
              MinMatchLength < MinNewMatchLength);
// The farthest a match at a short distance reaches.
constexpr unsigned MaxShortDistance = 256;
static_assert(SlotRangeEnd(short_dist_base, short_dist_extra) == MaxShortDistance, "short distances 1 to 256");

constexpr std::uint32_t NearDistance = 0x101;
constexpr std::uint32_t MidDistance = 0x2000;
constexpr std::uint32_t FarDistance = 0x40000;
constexpr unsigned NewMatchBonus(std::uint32_t distance) {
  return (distance >= FarDistance) + (distance >= MidDistance);
}
constexpr unsigned RepeatBonus(std::uint32_t distance) { return NewMatchBonus(distance) + (distance >= NearDistance); }
// The bonuses at the longest distances.
constexpr unsigned MaxNewMatchBonus = 2;
constexpr unsigned MaxRepeatBonus = 3;
static_assert(NewMatchBonus(WindowSize) == MaxNewMatchBonus && RepeatBonus(WindowSize) == MaxRepeatBonus);

// The longest match of any form, bonuses included: a new and a repeated match
// reach the same length.
constexpr unsigned MaxMatchLength = MinNewMatchLength + MaxLengthValue + MaxNewMatchBonus;
static_assert(MaxMatchLength == MinRepeatMatchLength + MaxLengthValue + MaxRepeatBonus);
static_assert(MaxMatchLength == 260);

// ---- The match history ----
// The latest match (symbol RepeatLastMatch repeats it) and a ring of the
// RecentDistanceCount latest distances (symbols FirstRecentDistance on).
// Every match enters it, repeats of the latest one and of recent distances
// included.  After a reset everything is 0: slots never set hold distance 0.
constexpr unsigned RecentDistanceCount = 4;
static_assert(FirstShortDistance == FirstRecentDistance + RecentDistanceCount);
static_assert((RecentDistanceCount & (RecentDistanceCount - 1)) == 0, "the ring's slot is the index's low bits");
struct MatchHistory {
  std::uint32_t last_match_length;
  std::uint32_t last_match_distance;
  std::uint32_t recent_distances[RecentDistanceCount];  // ring of the latest match distances
  std::uint32_t recent_index;  // distances stored so far; the slot is its low bits
};

// The k-th latest distance, k from 0 (symbol 257) to 3 (symbol 260).
inline std::uint32_t RecentDistance(const MatchHistory& history, unsigned k) {
  return history.recent_distances[(history.recent_index - 1 - k) & (RecentDistanceCount - 1)];
}
inline void RecordMatch(MatchHistory& history, std::uint32_t length, std::uint32_t distance) {
  history.recent_distances[history.recent_index & (RecentDistanceCount - 1)] = distance;
  history.recent_index++;
  history.last_match_distance = distance;
  history.last_match_length = length;
}
