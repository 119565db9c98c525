// The lazy parse of the hash-chain levels: at each position the best match
// the chains offer, taken unless a literal and a better match one byte on pay more.
#include "compress/parsers.h"

#include <cassert>

namespace {

struct Choice {
  std::int32_t gain;  // literal price of the bytes covered less the match's price
  std::uint16_t symbol;
  std::uint16_t length;
  std::uint32_t distance;
};

inline void Consider(Choice& best, std::int32_t gain, unsigned symbol, unsigned length, std::uint32_t distance) {
  if (gain > best.gain)
    best = Choice{gain, static_cast<std::uint16_t>(symbol), static_cast<std::uint16_t>(length), distance};
}

// The most profitable match at pos, priced by the model; gain 0 when none pays.
// The chain walk starts at first: the latest position before pos with pos's
// hash.
Choice BestMatchAt(const MatchFinder& f, const MatchHistory& h, const LzCostModel& m, const LevelSettings& s,
                   std::uint32_t pos, std::uint32_t end, unsigned depth, std::uint32_t first) {
  Choice best{0, 0, 0, 0};
  unsigned max_length = std::min<std::uint32_t>(MaxMatchLength, end - pos);
  if (max_length < MinMatchLength) return best;
  const std::uint8_t* cur = At(f, pos);
  std::uint32_t lowest = LowestCandidate(f, pos);
  std::uint32_t reach = pos - lowest;  // the longest distance open
  auto literal_price = [&m](unsigned length) { return static_cast<std::int32_t>(length * m.literal_average); };

  ProbeRepeats(h, cur, max_length, reach, [&](unsigned symbol, unsigned length, std::uint32_t d) {
    std::uint32_t price = m.main[symbol];
    if (symbol != RepeatLastMatch) price += m.repeat_length[RepeatBonus(d)][length];
    Consider(best, literal_price(length) - static_cast<std::int32_t>(price), symbol, length, d);
  });

  // Every index entry is checked against the bytes: a position indexed at the
  // end of an entry was keyed with bytes that the next entry of a solid chain
  // has replaced since.
  std::uint32_t c = f.head2[Value2(cur)];
  if (c >= lowest && c < pos && pos - c <= MaxShortDistance && Value2(At(f, c)) == Value2(cur)) {
    std::uint32_t d = pos - c;
    Consider(best, literal_price(ShortMatchLength) - static_cast<std::int32_t>(ShortMatchCost(m, d)),
             FirstShortDistance + ShortDistanceSlot(d - 1), ShortMatchLength, d);
  }
  if (max_length < MinNewMatchLength) return best;

  auto consider_new = [&](unsigned len, std::uint32_t dist) {
    len = std::min(len, MaxNewLength(dist));
    if (len < MinNewLength(dist)) return;
    std::uint32_t price = m.new_length[NewMatchBonus(dist)][len] + DistanceCost(m, dist);
    Consider(best, literal_price(len) - static_cast<std::int32_t>(price),
             FirstLengthSlot + LengthSlot(len - MinNewMatchLength - NewMatchBonus(dist)), len, dist);
  };
  if (s.near_triples) {
    c = f.head3[Hash3(cur)];
    if (c >= lowest && c < pos && pos - c < MidDistance) {
      const std::uint8_t* p = At(f, c);
      if (p[0] == cur[0] && p[1] == cur[1] && p[2] == cur[2]) consider_new(MatchLength(cur, p, max_length), pos - c);
    }
  }

  // The chains are of 4-byte hashes: what they find counts when longer than
  // the shortest new match, which the near triples cover.
  unsigned longest = MinNewMatchLength;
  c = first;
  while (c >= lowest && c < pos && depth-- > 0 && longest < max_length) {
    const std::uint8_t* p = At(f, c);
    if (p[longest] == cur[longest]) {
      unsigned length = MatchLength(cur, p, max_length);
      if (length > longest) {
        longest = length;
        consider_new(length, pos - c);
        if (length >= s.nice_length) break;
      }
    }
    std::uint32_t next = f.links[c & WindowMask];
    if (next >= c) break;
    c = next;
  }
  return best;
}

inline void EmitLiteral(std::vector<LzToken>& tokens, std::uint8_t byte) { tokens.push_back(LzToken{0, byte, 1}); }

// A literal at pos, where no match pays.  After s.skip_after such misses in a
// row, the dry run's further bytes follow as literals, unsearched.  Returns the
// position after them.
std::uint32_t EmitMiss(std::vector<LzToken>& tokens, const MatchFinder& f, const LevelSettings& s,
                       std::uint32_t pos, std::uint32_t end, unsigned& misses) {
  EmitLiteral(tokens, *At(f, pos));
  pos++;
  if (s.skip_after != 0 && ++misses > s.skip_after) {
    std::uint32_t step = DryRunStep(misses, s.skip_after);
    for (; step > 0 && pos < end; step--, pos++) EmitLiteral(tokens, *At(f, pos));
  }
  return pos;
}

inline void EmitMatch(std::vector<LzToken>& tokens, MatchHistory& h, unsigned symbol, unsigned length,
                      std::uint32_t distance) {
  tokens.push_back(LzToken{distance, static_cast<std::uint16_t>(symbol), static_cast<std::uint16_t>(length)});
  RecordMatch(h, length, distance);
}

void ParseLazyOnce(MatchFinder& f, MatchHistory& h, const LzCostModel& m, const LevelSettings& s, std::uint32_t start,
                   std::uint32_t end, std::vector<LzToken>& tokens) {
  assert(f.inserted == start);
  std::uint32_t pos = start;
  Choice pending{};
  bool have_pending = false;
  unsigned misses = 0;
  while (pos < end) {
    Choice cur;
    if (have_pending) {
      cur = pending;
      have_pending = false;
    } else {
      cur = BestMatchAt(f, h, m, s, pos, end, s.depth, f.head[Hash4(At(f, pos), f.hash_bits)]);
      InsertUpTo(f, pos + 1);
    }
    if (cur.gain <= 0) {
      pos = EmitMiss(tokens, f, s, pos, end, misses);
      // The bytes a dry run stepped over count as indexed: they stay out of
      // the chains.
      if (f.inserted < pos) f.inserted = pos;
      continue;
    }
    misses = 0;
    if (s.lazy && cur.length < s.lazy_length && pos + 1 < end) {
      // A literal here, then a better match one byte on?  The literal leaves
      // the history as it is, so the match found there stays valid.
      unsigned depth = cur.length >= s.good_length ? (s.depth + 3) / 4 : s.depth;
      Choice next = BestMatchAt(f, h, m, s, pos + 1, end, depth, f.head[Hash4(At(f, pos + 1), f.hash_bits)]);
      InsertUpTo(f, pos + 2);
      std::int32_t literal = static_cast<std::int32_t>(m.main[*At(f, pos)]);
      if (next.gain + static_cast<std::int32_t>(m.literal_average) - literal > cur.gain) {
        EmitLiteral(tokens, *At(f, pos));
        pos++;
        pending = next;
        have_pending = true;
        continue;
      }
    }
    EmitMatch(tokens, h, cur.symbol, cur.length, cur.distance);
    pos += cur.length;
    InsertUpTo(f, pos);
  }
}

// A greedy parse of positions start..end-1 that the finder has indexed
// already: each position's chain is walked from its own link, depth
// candidates deep.
void ParseGreedyIndexed(const MatchFinder& f, MatchHistory& h, const LzCostModel& m, const LevelSettings& s,
                        unsigned depth, std::uint32_t start, std::uint32_t end, std::vector<LzToken>& tokens) {
  assert(f.inserted >= end);
  std::uint32_t pos = start;
  unsigned misses = 0;
  while (pos < end) {
    // The chain of an indexed position goes on from its link.  A position the
    // first parse stepped over in a dry run keeps a link from a window ago or
    // more, below every candidate; and every candidate is checked against the
    // bytes.  The latest two-byte position is mostly past pos by now, and left.
    Choice cur = BestMatchAt(f, h, m, s, pos, end, depth, f.links[pos & WindowMask]);
    if (cur.gain <= 0) {
      pos = EmitMiss(tokens, f, s, pos, end, misses);
      continue;
    }
    misses = 0;
    EmitMatch(tokens, h, cur.symbol, cur.length, cur.distance);
    pos += cur.length;
  }
}

// The second opinion walks one candidate deep: the nearest earlier position
// with the same hash, as a greedy parse of the shortest chains finds it.  A
// greedy parse that takes the longest match wherever it lies breaks the
// recent distances that later matches repeat (level 3 greedy, 32 deep, packed
// counted lines to nearly three times level 1's size).  Its other settings
// are level 1's, the same at every level.
constexpr unsigned SecondOpinionDepth = 1;

}  // namespace

void ParseLazy(MatchFinder& f, MatchHistory& h, const LzCostModel& m, const LevelSettings& s, std::uint32_t start,
               std::uint32_t end, std::vector<LzToken>& tokens) {
  std::size_t first_token = tokens.size();
  MatchHistory start_history = h;
  ParseLazyOnce(f, h, m, s, start, end, tokens);
  // Prices learned from the segment before can hold the parse in a pattern
  // that the next segment's prices keep it in: on counted lines, a literal or
  // two and a repeat of the latest match a line, at twice the bits of the
  // pattern that a greedy parse on the default prices falls into (recent
  // distances in turn, no literals), which the learned prices then make
  // cheaper still.  So each segment is parsed greedily on the default prices
  // too, over the index the lazy parse built, and the smaller kept.
  static thread_local std::vector<LzToken> greedy;
  greedy.clear();
  MatchHistory greedy_history = start_history;
  ParseGreedyIndexed(f, greedy_history, DefaultCostModel(), SettingsOfLevel(1), SecondOpinionDepth, start, end, greedy);
  if (EstimateTokenBits(greedy.data(), greedy.size()) <
      EstimateTokenBits(tokens.data() + first_token, tokens.size() - first_token)) {
    tokens.resize(first_token);
    tokens.insert(tokens.end(), greedy.begin(), greedy.end());
    h = greedy_history;
  }
}
