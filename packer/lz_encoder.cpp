#include "packer/lz_encoder.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace {

struct SlotTables {
  std::uint8_t length[256];
  std::uint8_t short_distance[256];
};

constexpr SlotTables MakeSlotTables() {
  SlotTables t{};
  for (unsigned k = 0; k < 28; k++)
    for (unsigned v = length_base[k]; v < length_base[k] + (1u << length_extra[k]); v++) t.length[v] = static_cast<std::uint8_t>(k);
  for (unsigned k = 0; k < 8; k++)
    for (unsigned v = short_dist_base[k]; v < short_dist_base[k] + (1u << short_dist_extra[k]); v++)
      t.short_distance[v] = static_cast<std::uint8_t>(k);
  return t;
}
constexpr SlotTables slot_tables = MakeSlotTables();
static_assert(MaxMatchLength == 255 + 3 + 2 && MaxMatchLength == 255 + 2 + 3, "longest new and repeat matches");

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Common length of a and b, at most limit.  Reads up to 7 bytes past
// a + limit and b + limit: the finder's buffer keeps slack bytes after its end.
inline unsigned MatchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
  unsigned n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x = Load64(a + n) ^ Load64(b + n);
    if (x != 0) return n + (static_cast<unsigned>(__builtin_ctzll(x)) >> 3);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) n++;
  return n;
}

constexpr std::uint32_t BufferSlack = 16;
constexpr unsigned Hash3Bits = 15;

inline std::uint32_t Hash4(const std::uint8_t* p, unsigned bits) { return (Load32(p) * 2654435761u) >> (32 - bits); }
inline std::uint32_t Hash3(const std::uint8_t* p) { return ((Load32(p) << 8) * 2654435761u) >> (32 - Hash3Bits); }
inline std::uint32_t Value2(const std::uint8_t* p) { return p[0] | static_cast<std::uint32_t>(p[1]) << 8; }

// Lowest position a match from pos may start at.  The decoder could reach one
// further (a distance of the whole window), but that position shares its
// window slot in the index with pos itself.
inline std::uint32_t LowestCandidate(const MatchFinder& f, std::uint32_t pos) {
  std::uint32_t lowest = pos >= WindowSize ? pos - WindowSize + 1 : 0;
  return std::max(lowest, f.window_start);
}

inline const std::uint8_t* At(const MatchFinder& f, std::uint32_t pos) { return f.buffer.data() + (pos - f.base); }

// ---- Index ---------------------------------------------------------------

inline void InsertShortHashes(MatchFinder& f, std::uint32_t pos, const std::uint8_t* p) {
  f.head3[Hash3(p)] = pos;
  f.head2[Value2(p)] = pos;
}

inline void InsertChain(MatchFinder& f, std::uint32_t pos) {
  const std::uint8_t* p = At(f, pos);
  std::uint32_t h = Hash4(p, f.hash_bits);
  f.links[pos & WindowMask] = f.head[h];
  f.head[h] = pos;
  InsertShortHashes(f, pos, p);
}

struct MatchPair {
  std::uint16_t length;
  std::uint32_t distance;
};

// Binary tree of the positions that share a 4-byte hash, ordered by the
// bytes that follow them, up to the finder's nice_length of them (the key).
// Looks up pos, reporting into pairs (if not null; room for MaxMatchLength + 1)
// each match longer than all before it, and inserts pos as the new root.  A match as long as the
// key is extended afterwards up to MaxMatchLength.
//
// Positions whose bytes run out before the key's length (at the end of the
// data held) are ordered by the bytes there are; a later entry of a solid
// chain may append bytes that order them differently, so reported lengths are
// checked against the bytes themselves.
unsigned SearchTree(MatchFinder& f, std::uint32_t pos, MatchPair* pairs) {
  const std::uint8_t* cur = At(f, pos);
  unsigned available = std::min<std::uint32_t>(MaxMatchLength, f.end - pos);
  unsigned limit = std::min(f.nice_length, available);
  std::uint32_t h = Hash4(cur, f.hash_bits);
  std::uint32_t candidate = f.head[h];
  f.head[h] = pos;
  // The walk is a chain of cache misses.  Start those of the next positions
  // now: the root two positions on, and the first node of the next walk.
  __builtin_prefetch(&f.head[Hash4(cur + 2, f.hash_bits)]);
  std::uint32_t next_root = f.head[Hash4(cur + 1, f.hash_bits)];
  if (next_root >= f.base) {
    __builtin_prefetch(At(f, next_root));
    __builtin_prefetch(&f.links[2 * (next_root & WindowMask)]);
  }
  InsertShortHashes(f, pos, cur);
  std::uint32_t* smaller = &f.links[2 * (pos & WindowMask)];     // where the next smaller node goes
  std::uint32_t* larger = &f.links[2 * (pos & WindowMask) + 1];  // where the next larger node goes
  unsigned smaller_length = 0, larger_length = 0;
  unsigned best = 0, count = 0;
  std::uint32_t lowest = LowestCandidate(f, pos);
  unsigned depth = f.depth;
  for (;;) {
    if (candidate < lowest || candidate >= pos || depth-- == 0) {
      *smaller = 0;
      *larger = 0;
      break;
    }
    const std::uint8_t* c = At(f, candidate);
    std::uint32_t* pair = &f.links[2 * (candidate & WindowMask)];
    __builtin_prefetch(pair);  // its miss overlaps that of the bytes compared first
    unsigned length = std::min(smaller_length, larger_length);
    if (length < limit && c[length] == cur[length])
      length += MatchLength(c + length + 1, cur + length + 1, limit - length - 1) + 1;
    if (length > best) {
      best = length;
      if (pairs != nullptr) pairs[count++] = MatchPair{static_cast<std::uint16_t>(length), pos - candidate};
    }
    if (length == limit) {
      // Equal keys: the new position takes the old one's place, children and all.
      *smaller = pair[0];
      *larger = pair[1];
      break;
    }
    if (c[length] < cur[length]) {
      *smaller = candidate;
      smaller = &pair[1];
      candidate = *smaller;
      smaller_length = length;
    } else {
      *larger = candidate;
      larger = &pair[0];
      candidate = *larger;
      larger_length = length;
    }
  }
  if (pairs == nullptr) return 0;
  // Check the reported lengths (see above), extend one as long as the key, and
  // drop those no longer increasing.
  unsigned kept = 0, longest = 0;
  for (unsigned i = 0; i < count; i++) {
    unsigned length = pairs[i].length == limit ? available : pairs[i].length;
    unsigned real = MatchLength(cur, cur - pairs[i].distance, length);
    if (real <= longest) continue;
    longest = real;
    pairs[kept++] = MatchPair{static_cast<std::uint16_t>(real), pairs[i].distance};
  }
  return kept;
}

void InsertPosition(MatchFinder& f, std::uint32_t pos) {
  if (f.tree)
    SearchTree(f, pos, nullptr);
  else
    InsertChain(f, pos);
}

// Indexes every position up to end (exclusive) not yet indexed.
void InsertUpTo(MatchFinder& f, std::uint32_t end) {
  for (; f.inserted < end; f.inserted++) InsertPosition(f, f.inserted);
}

void ClearIndex(MatchFinder& f) {
  std::fill(f.head.begin(), f.head.end(), 0);
  std::fill(f.head3.begin(), f.head3.end(), 0);
  std::fill(f.head2.begin(), f.head2.end(), 0);
  std::fill(f.links.begin(), f.links.end(), 0);
}

// Positions grow without end along a solid chain; well before they would
// wrap, everything moves down by delta (positions below base, which no match
// reaches any more, become "none").  Window slots are taken modulo
// WindowSize, so a multiple of it keeps every position in its slot.
void RebaseFinder(MatchFinder& f, std::uint32_t delta) {
  assert(delta % WindowSize == 0 && delta < f.base);
  auto lower = [delta](std::uint32_t& v) { v = v > delta ? v - delta : 0; };
  for (auto& v : f.head) lower(v);
  for (auto& v : f.head3) lower(v);
  for (auto& v : f.head2) lower(v);
  for (auto& v : f.links) lower(v);
  f.base -= delta;
  f.end -= delta;
  f.window_start = f.window_start > delta ? f.window_start - delta : 1;
  f.inserted -= delta;
}

}  // namespace

unsigned LengthSlot(unsigned value) { return slot_tables.length[value]; }
unsigned ShortDistanceSlot(unsigned value) { return slot_tables.short_distance[value]; }

void CountTokens(const LzToken* tokens, std::size_t count, LzCounts& counts) {
  for (std::size_t i = 0; i < count; i++) {
    const LzToken& t = tokens[i];
    counts.main[t.symbol]++;
    if (t.symbol < 256 || t.symbol == RepeatLastMatch) continue;
    if (t.symbol >= FirstLengthSlot) {
      counts.extra_bits += length_extra[t.symbol - FirstLengthSlot];
      unsigned slot = DistanceSlot(t.distance - 1);
      counts.distance[slot]++;
      counts.extra_bits += dist_extra[slot];
    } else if (t.symbol >= FirstShortDistance) {
      counts.extra_bits += short_dist_extra[t.symbol - FirstShortDistance];
    } else {
      unsigned slot = LengthSlot(t.length - 2 - RepeatBonus(t.distance));
      counts.repeat[slot]++;
      counts.extra_bits += length_extra[slot];
    }
  }
}

void AddCounts(LzCounts& into, const LzCounts& from) {
  for (unsigned i = 0; i < MainAlphabetSize; i++) into.main[i] += from.main[i];
  for (unsigned i = 0; i < DistanceAlphabetSize; i++) into.distance[i] += from.distance[i];
  for (unsigned i = 0; i < RepeatAlphabetSize; i++) into.repeat[i] += from.repeat[i];
  into.extra_bits += from.extra_bits;
}

namespace {

void DeriveLengthCosts(LzCostModel& m) {
  for (unsigned bonus = 0; bonus < 3; bonus++)
    for (unsigned length = 0; length <= MaxMatchLength; length++) {
      std::uint32_t cost = NoCost;
      if (length >= 3 + bonus && length <= 258 + bonus) {
        unsigned slot = LengthSlot(length - 3 - bonus);
        cost = m.main[FirstLengthSlot + slot] + CostScale * length_extra[slot];
      }
      m.new_length[bonus][length] = cost;
    }
  for (unsigned bonus = 0; bonus < 4; bonus++)
    for (unsigned length = 0; length <= MaxMatchLength; length++) {
      std::uint32_t cost = NoCost;
      if (length >= 2 + bonus && length <= 257 + bonus) {
        unsigned slot = LengthSlot(length - 2 - bonus);
        cost = m.repeat[slot] + CostScale * length_extra[slot];
      }
      m.repeat_length[bonus][length] = cost;
    }
}

// Prices from counts: -log2 of the symbol's share, at least one bit; symbols
// not seen cost two bits more than the rarest possible one, so that the parser
// still takes them where they save much.
void PriceAlphabet(const std::uint32_t* counts, unsigned n, std::uint32_t* costs) {
  std::uint64_t total = 0;
  for (unsigned i = 0; i < n; i++) total += counts[i];
  double log_total = std::log2(static_cast<double>(total + 1));
  for (unsigned i = 0; i < n; i++) {
    double bits = counts[i] != 0 ? log_total - std::log2(static_cast<double>(counts[i])) : log_total + 2;
    bits = std::clamp(bits, 1.0, 17.0);
    costs[i] = static_cast<std::uint32_t>(bits * CostScale + 0.5);
  }
}

}  // namespace

void SetDefaultCosts(LzCostModel& m) {
  for (unsigned i = 0; i < 256; i++) m.main[i] = 8 * CostScale;
  m.main[RepeatLastMatch] = 7 * CostScale;
  m.main[FirstRecentDistance] = 5 * CostScale;
  for (unsigned i = 1; i < 4; i++) m.main[FirstRecentDistance + i] = 7 * CostScale;
  for (unsigned i = 0; i < 8; i++) m.main[FirstShortDistance + i] = 8 * CostScale;
  m.main[MainTableSwitch] = 15 * CostScale;
  for (unsigned i = 0; i < 28; i++) m.main[FirstLengthSlot + i] = (6 + i / 5) * CostScale;
  for (unsigned i = 0; i < DistanceAlphabetSize; i++) m.distance[i] = 5 * CostScale + i;
  for (unsigned i = 0; i < RepeatAlphabetSize; i++) m.repeat[i] = (3 + i / 4) * CostScale;
  m.literal_average = 8 * CostScale;
  DeriveLengthCosts(m);
}

void SetCostsFromCounts(LzCostModel& m, const LzCounts& counts) {
  PriceAlphabet(counts.main, MainAlphabetSize, m.main);
  PriceAlphabet(counts.distance, DistanceAlphabetSize, m.distance);
  PriceAlphabet(counts.repeat, RepeatAlphabetSize, m.repeat);
  std::uint64_t literals = 0, literal_cost = 0;
  for (unsigned i = 0; i < 256; i++) {
    literals += counts.main[i];
    literal_cost += static_cast<std::uint64_t>(counts.main[i]) * m.main[i];
  }
  m.literal_average = literals != 0 ? static_cast<std::uint32_t>(literal_cost / literals) : 8 * CostScale;
  DeriveLengthCosts(m);
}

// ---- Levels ----------------------------------------------------------------

const LevelSettings& SettingsOfLevel(int level) {
  // Chains walk one cache miss per candidate over the 1 MB window: depth is
  // what the hash-chain levels trade for speed.  The tree levels look at
  // every position and price every length.
  static const LevelSettings levels[6] = {
      // tree, hash_bits, depth, nice, lazy, lazy_length, good_length, skip_after, passes, near_triples, lz_on_all_sound
      {false, 20, 4, 32, 0, 0, 0, 32, 0, false, false},             // 0: not a packing level; taken as 1
      {false, 20, 4, 32, 0, 0, 0, 32, 0, false, false},             // 1: greedy, short chains
      {false, 20, 12, 64, 1, 16, 8, 64, 0, true, false},            // 2
      {false, 20, 32, 128, 1, 128, 32, 256, 0, true, false},        // 3
      {true, 18, 24, 128, 0, 0, 0, 256, 1, true, false},            // 4: trees, one priced pass
      {true, 18, 64, MaxMatchLength, 0, 0, 0, 0, 3, true, true},    // 5: three passes, nothing skipped
  };
  return levels[std::clamp(level, 0, 5)];
}

// ---- Finder ----------------------------------------------------------------

void ConfigureFinder(MatchFinder& f, const LevelSettings& settings) {
  if (f.buffer.empty()) f.buffer.assign(WindowSize + FinderLookahead + BufferSlack, 0);
  f.depth = settings.depth;
  bool same = !f.head.empty() && f.tree == settings.tree && f.hash_bits == settings.hash_bits &&
              (!f.tree || f.nice_length == settings.nice_length);
  if (same) return;
  f.tree = settings.tree;
  f.hash_bits = settings.hash_bits;
  f.nice_length = settings.nice_length;
  f.head.assign(std::size_t{1} << f.hash_bits, 0);
  f.head3.assign(std::size_t{1} << Hash3Bits, 0);
  f.head2.assign(std::size_t{1} << 16, 0);
  f.links.assign(std::size_t{f.tree ? 2u : 1u} * WindowSize, 0);
  // Index the history of the chain anew: a solid chain may change levels.
  std::uint32_t from = LowestCandidate(f, f.inserted);
  for (std::uint32_t p = std::max(from, f.base); p < f.inserted; p++) InsertPosition(f, p);
}

void ResetFinder(MatchFinder& f) {
  // Positions keep growing, so that what the index holds of the old chain lies
  // below window_start and is never taken; only near the wrap is it cleared.
  if (f.end > f.rebase_above / 2) {
    ClearIndex(f);
    f.end = 1;
  }
  f.base = f.end;
  f.window_start = f.end;
  f.inserted = f.end;
}

std::size_t AppendToFinder(MatchFinder& f, const std::uint8_t* data, std::size_t count, std::uint32_t keep_from) {
  std::uint32_t capacity = WindowSize + FinderLookahead;
  keep_from = std::max(keep_from, f.base);
  if (f.end - f.base + count > capacity && keep_from > f.base) {
    // Slide the bytes down; positions do not change.
    std::uint32_t drop = keep_from - f.base;
    std::memmove(f.buffer.data(), f.buffer.data() + drop, f.end - keep_from);
    f.base = keep_from;
  }
  if (f.end > f.rebase_above) RebaseFinder(f, (f.base - 1) / WindowSize * WindowSize);
  std::size_t room = capacity - (f.end - f.base);
  std::size_t n = std::min(room, count);
  std::memcpy(f.buffer.data() + (f.end - f.base), data, n);
  f.end += static_cast<std::uint32_t>(n);
  std::memset(f.buffer.data() + (f.end - f.base), 0, BufferSlack);
  return n;
}

// ---- Lazy parsing ------------------------------------------------------------

namespace {

struct Choice {
  std::int32_t gain;  // literal price of the bytes covered less the match's price
  std::uint16_t symbol;
  std::uint16_t length;
  std::uint32_t distance;
};

// Calls visit(symbol, length, distance) for each repeat that matches at cur:
// the latest match, when all of it matches again, then each recent distance
// not already probed, with the longest length it matches (at least the
// shortest it may send).
template <class Visit>
inline void ProbeRepeats(const MatchHistory& h, const std::uint8_t* cur, unsigned max_length, std::uint32_t reach,
                         Visit visit) {
  std::uint32_t d = h.last_match_distance;
  unsigned length = h.last_match_length;
  if (length >= 2 && length <= max_length && d != 0 && d <= reach && MatchLength(cur, cur - d, length) == length)
    visit(RepeatLastMatch, length, d);
  for (unsigned k = 0; k < 4; k++) {
    d = RecentDistance(h, k);
    if (d == 0 || d > reach) continue;
    bool seen = false;
    for (unsigned j = 0; j < k; j++) seen |= RecentDistance(h, j) == d;
    if (seen) continue;
    length = MatchLength(cur, cur - d, std::min(max_length, MaxRepeatLength(d)));
    if (length >= MinRepeatLength(d)) visit(FirstRecentDistance + k, length, d);
  }
}

inline void Consider(Choice& best, std::int32_t gain, unsigned symbol, unsigned length, std::uint32_t distance) {
  if (gain > best.gain)
    best = Choice{gain, static_cast<std::uint16_t>(symbol), static_cast<std::uint16_t>(length), distance};
}

// The most profitable match at pos, priced by the model; gain 0 when none pays.
Choice BestMatchAt(const MatchFinder& f, const MatchHistory& h, const LzCostModel& m, const LevelSettings& s,
                   std::uint32_t pos, std::uint32_t end, unsigned depth) {
  Choice best{0, 0, 0, 0};
  unsigned max_length = std::min<std::uint32_t>(MaxMatchLength, end - pos);
  if (max_length < 2) return best;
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
  if (c >= lowest && c < pos && pos - c <= 256 && Value2(At(f, c)) == Value2(cur)) {
    std::uint32_t d = pos - c;
    Consider(best, literal_price(2) - static_cast<std::int32_t>(ShortMatchCost(m, d)),
             FirstShortDistance + ShortDistanceSlot(d - 1), 2, d);
  }
  if (max_length < 3) return best;

  auto consider_new = [&](unsigned len, std::uint32_t dist) {
    len = std::min(len, MaxNewLength(dist));
    if (len < MinNewLength(dist)) return;
    std::uint32_t price = m.new_length[NewMatchBonus(dist)][len] + DistanceCost(m, dist);
    Consider(best, literal_price(len) - static_cast<std::int32_t>(price),
             FirstLengthSlot + LengthSlot(len - 3 - NewMatchBonus(dist)), len, dist);
  };
  if (s.near_triples) {
    c = f.head3[Hash3(cur)];
    if (c >= lowest && c < pos && pos - c < MidDistance) {
      const std::uint8_t* p = At(f, c);
      if (p[0] == cur[0] && p[1] == cur[1] && p[2] == cur[2]) consider_new(MatchLength(cur, p, max_length), pos - c);
    }
  }

  unsigned longest = 3;
  c = f.head[Hash4(cur, f.hash_bits)];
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

// After misses positions in a row without a match (packed or random bytes),
// how many more to step over, neither searched nor indexed: ever more as the
// dry run goes on.
inline std::uint32_t DryRunStep(unsigned misses, unsigned skip_after) {
  return std::min<std::uint32_t>((misses - skip_after) >> 5, 32);
}

inline void EmitLiteral(std::vector<LzToken>& tokens, std::uint8_t byte) { tokens.push_back(LzToken{0, byte, 1}); }

inline void EmitMatch(std::vector<LzToken>& tokens, MatchHistory& h, unsigned symbol, unsigned length,
                      std::uint32_t distance) {
  tokens.push_back(LzToken{distance, static_cast<std::uint16_t>(symbol), static_cast<std::uint16_t>(length)});
  RecordMatch(h, length, distance);
}

}  // namespace

void ParseLazy(MatchFinder& f, MatchHistory& h, const LzCostModel& m, const LevelSettings& s, std::uint32_t start,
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
      cur = BestMatchAt(f, h, m, s, pos, end, s.depth);
      InsertUpTo(f, pos + 1);
    }
    if (cur.gain <= 0) {
      EmitLiteral(tokens, *At(f, pos));
      pos++;
      if (s.skip_after != 0 && ++misses > s.skip_after) {
        std::uint32_t step = DryRunStep(misses, s.skip_after);
        for (; step > 0 && pos < end; step--, pos++) EmitLiteral(tokens, *At(f, pos));
        f.inserted = pos;
      }
      continue;
    }
    misses = 0;
    if (s.lazy && cur.length < s.lazy_length && pos + 1 < end) {
      // A literal here, then a better match one byte on?  The literal leaves
      // the history as it is, so the match found there stays valid.
      unsigned depth = cur.length >= s.good_length ? (s.depth + 3) / 4 : s.depth;
      Choice next = BestMatchAt(f, h, m, s, pos + 1, end, depth);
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

void SkipPositions(MatchFinder& f, std::uint32_t end) { f.inserted = end; }

// ---- Optimal parsing -----------------------------------------------------------

namespace {

struct ParseNode {
  std::uint32_t cost;
  std::uint32_t from;      // node the best path comes from
  std::uint32_t distance;  // of the token that reaches this node
  std::uint16_t symbol;
  std::uint16_t length;
  // The path may reach the node by three tokens: a match of first_length at
  // the same distance (first_symbol), a literal, then the token above, which
  // repeats that distance.  first_length is 0 when it comes by one token.
  std::uint16_t first_symbol;
  std::uint16_t first_length;
  MatchHistory history;    // after the best path, filled when the node is expanded
};

// Matches of every position of a segment, found once and priced by each pass.
struct SegmentMatches {
  std::vector<std::uint32_t> first;  // per position: index of its first pair
  std::vector<MatchPair> pairs;
};

constexpr unsigned MaxPairsPerPosition = 40;

// A match this long is taken as it is, without pricing the paths through
// the positions it covers.  Short distances reach only 257 or 258 bytes, so
// the longest matches of all are not waited for.
unsigned TakeLength(const LevelSettings& s) { return std::min(s.nice_length, MaxMatchLength - 4); }

void FindSegmentMatches(MatchFinder& f, const LevelSettings& s, std::uint32_t start, std::uint32_t end,
                        SegmentMatches& out) {
  assert(f.inserted == start);
  std::uint32_t n = end - start;
  out.first.assign(n + 1, 0);
  out.pairs.clear();
  // The tree reports each length at most once, and lengths run to MaxMatchLength.
  MatchPair found[MaxMatchLength + 1];
  std::uint32_t skip_until = start;
  std::uint32_t dry_until = start;
  unsigned misses = 0;
  for (std::uint32_t pos = start; pos < end; pos++) {
    out.first[pos - start] = static_cast<std::uint32_t>(out.pairs.size());
    if (pos < dry_until) continue;
    if (pos < skip_until) {
      SearchTree(f, pos, nullptr);
      continue;
    }
    const std::uint8_t* cur = At(f, pos);
    std::uint32_t lowest = LowestCandidate(f, pos);
    unsigned max_length = std::min<std::uint32_t>(MaxMatchLength, end - pos);
    unsigned shortest = 1;
    // Short candidates first: they are the nearest, and the tree's reports
    // only count when longer than them.
    if (max_length >= 2) {
      std::uint32_t c = f.head2[Value2(cur)];
      if (c >= lowest && c < pos && pos - c <= 256 && Value2(At(f, c)) == Value2(cur)) {
        out.pairs.push_back(MatchPair{2, pos - c});
        shortest = 2;
      }
    }
    if (s.near_triples && max_length >= 3) {
      std::uint32_t c = f.head3[Hash3(cur)];
      if (c >= lowest && c < pos && pos - c < MidDistance) {
        unsigned length = MatchLength(cur, At(f, c), max_length);
        if (length >= 3) {
          out.pairs.push_back(MatchPair{static_cast<std::uint16_t>(length), pos - c});
          shortest = length;
        }
      }
    }
    unsigned count = SearchTree(f, pos, found);
    unsigned longest = shortest;
    for (unsigned i = 0; i < count && out.pairs.size() - out.first[pos - start] < MaxPairsPerPosition; i++) {
      unsigned length = std::min<unsigned>(found[i].length, max_length);
      if (length <= longest) continue;
      longest = length;
      out.pairs.push_back(MatchPair{static_cast<std::uint16_t>(length), found[i].distance});
    }
    // A match this long is taken as it is; the positions it covers are only
    // indexed.
    if (longest >= TakeLength(s)) skip_until = pos + longest;
    if (out.pairs.size() != out.first[pos - start]) {
      misses = 0;
    } else if (s.skip_after != 0 && ++misses > s.skip_after) {
      dry_until = pos + 1 + DryRunStep(misses, s.skip_after);
    }
  }
  out.first[n] = static_cast<std::uint32_t>(out.pairs.size());
  f.inserted = end;
}

// One pass of the shortest-path parse over a segment: nodes are positions,
// edges are literals and matches priced by the model.  The match history that
// decides which repeat forms are open is the one of the best path to each node.
void PriceSegment(const MatchFinder& f, const MatchHistory& start_history, const LzCostModel& m,
                  const LevelSettings& s, std::uint32_t start, std::uint32_t end, const SegmentMatches& matches,
                  std::vector<ParseNode>& nodes, std::vector<LzToken>& tokens, MatchHistory& end_history) {
  std::uint32_t n = end - start;
  nodes.resize(n + 1);
  for (std::uint32_t i = 0; i <= n; i++) nodes[i].cost = NoCost;
  nodes[0].cost = 0;
  nodes[0].history = start_history;
  std::uint32_t skip_until = 0;

  for (std::uint32_t i = 0; i < n; i++) {
    ParseNode& node = nodes[i];
    // Nodes inside a match taken as it is are not expanded, nor is any other
    // node a path can come from.
    if (i < skip_until || node.cost == NoCost) continue;
    if (i > 0) {
      node.history = nodes[node.from].history;
      if (node.first_length != 0) RecordMatch(node.history, node.first_length, node.distance);
      if (node.length >= 2) RecordMatch(node.history, node.length, node.distance);
    }
    const std::uint32_t base_cost = node.cost;
    const MatchHistory& h = node.history;
    std::uint32_t pos = start + i;
    const std::uint8_t* cur = At(f, pos);
    auto relax = [&](std::uint32_t j, std::uint32_t cost, unsigned symbol, unsigned length, std::uint32_t distance,
                     unsigned first_symbol = 0, unsigned first_length = 0) {
      ParseNode& target = nodes[j];
      if (cost < target.cost) {
        target.cost = cost;
        target.from = i;
        target.distance = distance;
        target.symbol = static_cast<std::uint16_t>(symbol);
        target.length = static_cast<std::uint16_t>(length);
        target.first_symbol = static_cast<std::uint16_t>(first_symbol);
        target.first_length = static_cast<std::uint16_t>(first_length);
      }
    };
    // A match of length at distance d, costing match_cost, then a literal,
    // then d again.  Records that differ in a byte or two are sent so; but
    // the node past the literal keeps only its cheapest path, whose latest
    // distance is seldom d, so this edge jumps over it.
    auto relax_rematch = [&](std::uint32_t match_cost, unsigned symbol, unsigned length, std::uint32_t d) {
      std::uint32_t at = i + length + 1;
      if (at + 2 > n) return;
      unsigned again = MatchLength(cur + length + 1, cur + length + 1 - d, std::min(MaxRepeatLength(d), n - at));
      if (again < MinRepeatLength(d)) return;
      std::uint32_t cost = match_cost + m.main[cur[length]] + m.main[FirstRecentDistance] +
                           m.repeat_length[RepeatBonus(d)][again];
      relax(at + again, cost, FirstRecentDistance, again, d, symbol, length);
    };
    relax(i + 1, base_cost + m.main[*cur], *cur, 1, 0);
    unsigned max_length = std::min<std::uint32_t>(MaxMatchLength, n - i);
    if (max_length < 2) continue;
    std::uint32_t reach = pos - LowestCandidate(f, pos);
    unsigned longest_repeat = 0;

    ProbeRepeats(h, cur, max_length, reach, [&](unsigned symbol, unsigned length, std::uint32_t d) {
      std::uint32_t symbol_cost = base_cost + m.main[symbol];
      if (symbol == RepeatLastMatch) {
        relax(i + length, symbol_cost, symbol, length, d);
      } else {
        // Any shorter part of a recent-distance match can be sent too.
        const std::uint32_t* length_costs = m.repeat_length[RepeatBonus(d)];
        for (unsigned l = MinRepeatLength(d); l <= length; l++) relax(i + l, symbol_cost + length_costs[l], symbol, l, d);
        relax_rematch(symbol_cost + length_costs[length], symbol, length, d);
      }
      longest_repeat = std::max(longest_repeat, length);
    });

    unsigned covered = 1;
    unsigned longest = longest_repeat;
    for (std::uint32_t p = matches.first[i]; p < matches.first[i + 1]; p++) {
      const MatchPair& pair = matches.pairs[p];
      std::uint32_t d = pair.distance;
      unsigned top = std::min<unsigned>({pair.length, max_length, MaxNewLength(d)});
      if (top == 2 && d <= 256) {
        if (covered < 2) relax(i + 2, base_cost + ShortMatchCost(m, d), FirstShortDistance + ShortDistanceSlot(d - 1), 2, d);
      } else {
        unsigned bonus = NewMatchBonus(d);
        std::uint32_t distance_cost = base_cost + DistanceCost(m, d);
        const std::uint32_t* length_costs = m.new_length[bonus];
        for (unsigned l = std::max(covered + 1, MinNewLength(d)); l <= top; l++)
          relax(i + l, distance_cost + length_costs[l], FirstLengthSlot + LengthSlot(l - 3 - bonus), l, d);
        if (top > covered && top >= MinNewLength(d))
          relax_rematch(distance_cost + length_costs[top], FirstLengthSlot + LengthSlot(top - 3 - bonus), top, d);
      }
      covered = std::max(covered, top);
      longest = std::max(longest, top);
    }
    if (longest >= TakeLength(s)) skip_until = i + longest;
  }

  // Walk the best path back, then forward again to emit it.
  std::size_t first_token = tokens.size();
  for (std::uint32_t j = n; j > 0; j = nodes[j].from) {
    const ParseNode& node = nodes[j];
    tokens.push_back(LzToken{node.distance, node.symbol, node.length});
    if (node.first_length != 0) {
      tokens.push_back(LzToken{0, *At(f, start + node.from + node.first_length), 1});
      tokens.push_back(LzToken{node.distance, node.first_symbol, node.first_length});
    }
  }
  std::reverse(tokens.begin() + static_cast<std::ptrdiff_t>(first_token), tokens.end());
  MatchHistory h = start_history;
  for (std::size_t t = first_token; t < tokens.size(); t++)
    if (tokens[t].length >= 2) RecordMatch(h, tokens[t].length, tokens[t].distance);
  end_history = h;
}

}  // namespace

void ParseOptimal(MatchFinder& f, MatchHistory& h, LzCostModel& m, const LevelSettings& s, std::uint32_t start,
                  std::uint32_t end, std::vector<LzToken>& tokens) {
  static thread_local SegmentMatches matches;
  static thread_local std::vector<ParseNode> nodes;
  FindSegmentMatches(f, s, start, end, matches);
  std::size_t first_token = tokens.size();
  MatchHistory end_history;
  for (int pass = 0; pass < std::max(s.passes, 1); pass++) {
    if (pass > 0) {
      // Price the next pass by what this one chose.
      LzCounts counts{};
      CountTokens(tokens.data() + first_token, tokens.size() - first_token, counts);
      counts.main[MainTableSwitch]++;
      SetCostsFromCounts(m, counts);
      tokens.resize(first_token);
    }
    PriceSegment(f, h, m, s, start, end, matches, nodes, tokens, end_history);
  }
  h = end_history;
}
