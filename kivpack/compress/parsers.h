// The parsers that turn a segment's bytes into LZ tokens: lazy over hash
// chains for the quick levels, optimal over binary trees for the best ones;
// and the steps both take alike, inline here.
//
// The parsers choose, for every match, the cheapest of the forms the decoder
// knows (see lz_tokens.h).  Which forms are open depends on the decoder's match
// history, which the parsers keep in step in a MatchHistory.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "compress/levels.h"
#include "compress/lz_prices.h"
#include "compress/lz_tokens.h"
#include "compress/match_finder.h"

// Parse positions start..end-1 (matches end by end at the latest), appending
// tokens and updating history.  The finder must hold the bytes up to end, and
// have dealt with every position below start.  Each weighs its own parse
// against a greedy one on the default prices and keeps the smaller.
void ParseLazy(MatchFinder& finder, MatchHistory& history, const LzCostModel& model, const LevelSettings& settings,
               std::uint32_t start, std::uint32_t end, std::vector<LzToken>& tokens);
void ParseOptimal(MatchFinder& finder, MatchHistory& history, LzCostModel& model, const LevelSettings& settings,
                  std::uint32_t start, std::uint32_t end, std::vector<LzToken>& tokens);

// Calls visit(symbol, length, distance) for each repeat that matches at cur:
// the latest match, when all of it matches again, then each recent distance
// not already probed, with the longest length it matches (at least the
// shortest it may send).
template <class Visit>
inline void ProbeRepeats(const MatchHistory& h, const std::uint8_t* cur, unsigned max_length, std::uint32_t reach,
                         Visit visit) {
  std::uint32_t d = h.last_match_distance;
  unsigned length = h.last_match_length;
  if (length >= MinMatchLength && length <= max_length && d != 0 && d <= reach &&
      MatchLength(cur, cur - d, length) == length)
    visit(RepeatLastMatch, length, d);
  for (unsigned k = 0; k < RecentDistanceCount; k++) {
    d = RecentDistance(h, k);
    if (d == 0 || d > reach) continue;
    bool seen = false;
    for (unsigned j = 0; j < k; j++) seen |= RecentDistance(h, j) == d;
    if (seen) continue;
    length = MatchLength(cur, cur - d, std::min(max_length, MaxRepeatLength(d)));
    if (length >= MinRepeatLength(d)) visit(FirstRecentDistance + k, length, d);
  }
}

// After misses positions in a row without a match (packed or random bytes),
// how many more to step over, neither searched nor indexed: ever more as the
// dry run goes on.
inline std::uint32_t DryRunStep(unsigned misses, unsigned skip_after) {
  return std::min<std::uint32_t>((misses - skip_after) >> 5, 32);
}
