// The optimal parse of the tree levels: every match of a segment found once,
// then the cheapest path through it priced in one or more passes.
#include "compress/parsers.h"

#include <cassert>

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
    if (max_length >= ShortMatchLength) {
      std::uint32_t c = f.head2[Value2(cur)];
      if (c >= lowest && c < pos && pos - c <= MaxShortDistance && Value2(At(f, c)) == Value2(cur)) {
        out.pairs.push_back(MatchPair{ShortMatchLength, pos - c});
        shortest = ShortMatchLength;
      }
    }
    if (s.near_triples && max_length >= MinNewMatchLength) {
      std::uint32_t c = f.head3[Hash3(cur)];
      if (c >= lowest && c < pos && pos - c < MidDistance) {
        unsigned length = MatchLength(cur, At(f, c), max_length);
        if (length >= MinNewMatchLength) {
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

// Walks the best path to the segment's last node back, then forward again to
// emit its tokens, and gives the match history at its end.
void EmitBestPath(const MatchFinder& f, const MatchHistory& start_history, std::uint32_t start,
                  const std::vector<ParseNode>& nodes, std::vector<LzToken>& tokens, MatchHistory& end_history) {
  std::size_t first_token = tokens.size();
  for (auto j = static_cast<std::uint32_t>(nodes.size() - 1); j > 0; j = nodes[j].from) {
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
    if (tokens[t].length >= MinMatchLength) RecordMatch(h, tokens[t].length, tokens[t].distance);
  end_history = h;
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
      if (node.length >= MinMatchLength) RecordMatch(node.history, node.length, node.distance);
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
      if (at + MinRepeatMatchLength > n) return;
      unsigned again = MatchLength(cur + length + 1, cur + length + 1 - d, std::min(MaxRepeatLength(d), n - at));
      if (again < MinRepeatLength(d)) return;
      std::uint32_t cost = match_cost + m.main[cur[length]] + m.main[FirstRecentDistance] +
                           m.repeat_length[RepeatBonus(d)][again];
      relax(at + again, cost, FirstRecentDistance, again, d, symbol, length);
    };
    relax(i + 1, base_cost + m.main[*cur], *cur, 1, 0);
    unsigned max_length = std::min<std::uint32_t>(MaxMatchLength, n - i);
    if (max_length < MinMatchLength) continue;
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
      if (top == ShortMatchLength && d <= MaxShortDistance) {
        if (covered < ShortMatchLength)
          relax(i + ShortMatchLength, base_cost + ShortMatchCost(m, d), FirstShortDistance + ShortDistanceSlot(d - 1),
                ShortMatchLength, d);
      } else {
        unsigned bonus = NewMatchBonus(d);
        std::uint32_t distance_cost = base_cost + DistanceCost(m, d);
        const std::uint32_t* length_costs = m.new_length[bonus];
        for (unsigned l = std::max(covered + 1, MinNewLength(d)); l <= top; l++)
          relax(i + l, distance_cost + length_costs[l], FirstLengthSlot + LengthSlot(l - MinNewMatchLength - bonus), l,
                d);
        if (top > covered && top >= MinNewLength(d))
          relax_rematch(distance_cost + length_costs[top], FirstLengthSlot + LengthSlot(top - MinNewMatchLength - bonus),
                        top, d);
      }
      covered = std::max(covered, top);
      longest = std::max(longest, top);
    }
    if (longest >= TakeLength(s)) skip_until = i + longest;
  }

  EmitBestPath(f, start_history, start, nodes, tokens, end_history);
}

// The greedy second opinion looks at the first two pairs of a position only,
// the nearest: the two-byte and three-byte matches at short distances come
// first, then the tree's from its latest position on.  A greedy parse that
// takes the longest match wherever it lies breaks the recent distances that
// later matches repeat.
constexpr unsigned SecondOpinionPairs = 2;

// The most profitable token at position i of the segment on the model's
// prices, of the repeats and of the first pairs (up to nearest) found there;
// a literal when no match pays.  gain: the literal price of the bytes covered
// less the token's.
LzToken BestTokenAt(const MatchFinder& f, const MatchHistory& h, const LzCostModel& m, std::uint32_t start,
                    std::uint32_t end, std::uint32_t i, const SegmentMatches& matches, unsigned nearest,
                    std::int32_t& gain) {
  std::uint32_t pos = start + i;
  const std::uint8_t* cur = At(f, pos);
  unsigned max_length = std::min<std::uint32_t>(MaxMatchLength, end - pos);
  LzToken best{0, *cur, 1};
  gain = 0;
  if (max_length < MinMatchLength) return best;
  auto consider = [&](std::uint32_t price, unsigned symbol, unsigned length, std::uint32_t d) {
    std::int32_t g = static_cast<std::int32_t>(length * m.literal_average) - static_cast<std::int32_t>(price);
    if (g > gain) {
      gain = g;
      best = LzToken{d, static_cast<std::uint16_t>(symbol), static_cast<std::uint16_t>(length)};
    }
  };
  std::uint32_t reach = pos - LowestCandidate(f, pos);
  ProbeRepeats(h, cur, max_length, reach, [&](unsigned symbol, unsigned length, std::uint32_t d) {
    std::uint32_t price = m.main[symbol];
    if (symbol != RepeatLastMatch) price += m.repeat_length[RepeatBonus(d)][length];
    consider(price, symbol, length, d);
  });
  std::uint32_t last = std::min(matches.first[i + 1], matches.first[i] + nearest);
  for (std::uint32_t p = matches.first[i]; p < last; p++) {
    std::uint32_t d = matches.pairs[p].distance;
    unsigned length = std::min<unsigned>({matches.pairs[p].length, max_length, MaxNewLength(d)});
    if (length == ShortMatchLength && d <= MaxShortDistance) {
      consider(ShortMatchCost(m, d), FirstShortDistance + ShortDistanceSlot(d - 1), ShortMatchLength, d);
    } else if (length >= MinNewLength(d)) {
      unsigned bonus = NewMatchBonus(d);
      consider(m.new_length[bonus][length] + DistanceCost(m, d),
               FirstLengthSlot + LengthSlot(length - MinNewMatchLength - bonus), length, d);
    }
  }
  return best;
}

// A quick parse is kept over the passes only when its estimate is smaller by
// more than this share: the estimate is rough, and where the two are close
// the pass, which prices every path, is the safer choice (records that
// differ in a byte go on at their distance after the literal).
constexpr double QuickParseHandicap = 1.0 + 1.0 / 64;

// A greedy parse over the segment's matches, or a lazy one: a literal, then
// the token one byte on, where that pays more.
void ParseOverMatches(const MatchFinder& f, const MatchHistory& start_history, const LzCostModel& m,
                      std::uint32_t start, std::uint32_t end, const SegmentMatches& matches, unsigned nearest,
                      bool lazy, std::vector<LzToken>& tokens, MatchHistory& end_history) {
  MatchHistory h = start_history;
  std::uint32_t n = end - start;
  std::uint32_t i = 0;
  // The token one byte on that the lazy step looked at and took a literal
  // for: the literal leaves the history as it is, so it is the token there.
  LzToken next{};
  std::int32_t next_gain = 0;
  bool have_next = false;
  while (i < n) {
    std::int32_t gain;
    LzToken best;
    if (have_next) {
      best = next;
      gain = next_gain;
      have_next = false;
    } else {
      best = BestTokenAt(f, h, m, start, end, i, matches, nearest, gain);
    }
    if (lazy && best.length >= MinMatchLength && i + 1 < n) {
      next = BestTokenAt(f, h, m, start, end, i + 1, matches, nearest, next_gain);
      std::int32_t literal = static_cast<std::int32_t>(m.main[*At(f, start + i)]);
      if (next_gain + static_cast<std::int32_t>(m.literal_average) - literal > gain) {
        best = LzToken{0, *At(f, start + i), 1};
        have_next = true;
      }
    }
    tokens.push_back(best);
    if (best.length >= MinMatchLength) RecordMatch(h, best.length, best.distance);
    i += best.length;
  }
  end_history = h;
}

}  // namespace

void ParseOptimal(MatchFinder& f, MatchHistory& h, LzCostModel& m, const LevelSettings& s, std::uint32_t start,
                  std::uint32_t end, std::vector<LzToken>& tokens) {
  static thread_local SegmentMatches matches;
  static thread_local std::vector<ParseNode> nodes;
  static thread_local std::vector<LzToken> best;
  FindSegmentMatches(f, s, start, end, matches);
  std::size_t first_token = tokens.size();
  // The passes are weighed against two quick parses over the same matches,
  // and the smallest kept: a greedy one on the default prices, and a lazy one
  // on the prices of the segment before, as the hash-chain levels parse.  A
  // pass priced by the segment before, or by the pass before it, is not
  // always smaller: the prices of the forms that parse used little are high,
  // so the next one uses them less still, and a parse can settle on literals
  // and short repeats where longer matches paid (counted lines: a literal or
  // two and a repeat of the latest match a line, where a greedy parse falls
  // into recent distances in turn); and the optimal parse keeps one history a
  // position, so it cannot weigh what a distance does to the matches after
  // it, where the lazy parse takes the pattern it is in (zero-padded counted
  // lines: 6 % smaller at level 4).  Each pass after the first is priced by
  // the smallest parse so far.
  best.clear();
  MatchHistory best_history;
  ParseOverMatches(f, h, DefaultCostModel(), start, end, matches, SecondOpinionPairs, false, best, best_history);
  double best_bits = EstimateTokenBits(best.data(), best.size()) * QuickParseHandicap;
  static thread_local std::vector<LzToken> lazy;
  lazy.clear();
  MatchHistory lazy_history;
  ParseOverMatches(f, h, m, start, end, matches, MaxPairsPerPosition, true, lazy, lazy_history);
  double lazy_bits = EstimateTokenBits(lazy.data(), lazy.size()) * QuickParseHandicap;
  if (lazy_bits < best_bits) {
    best_bits = lazy_bits;
    best_history = lazy_history;
    best.swap(lazy);
  }
  int passes = std::max(s.passes, 1);
  bool quick_kept = true;
  for (int pass = 0; pass < passes; pass++) {
    if (pass > 0) {
      LzCounts counts{};
      CountTokens(best.data(), best.size(), counts);
      counts.main[MainTableSwitch]++;
      SetCostsFromCounts(m, counts);
    }
    tokens.resize(first_token);
    MatchHistory end_history;
    PriceSegment(f, h, m, s, start, end, matches, nodes, tokens, end_history);
    double bits = EstimateTokenBits(tokens.data() + first_token, tokens.size() - first_token);
    if (bits < best_bits) {
      quick_kept = false;
      best_bits = bits;
      best_history = end_history;
      best.assign(tokens.begin() + static_cast<std::ptrdiff_t>(first_token), tokens.end());
    }
    // A level of one pass prices it by the segment before.  Where a quick
    // parse beats that pass, the learned prices held the pass in a pattern,
    // and a second pass follows, priced by the quick parse: counted lines
    // from 100,000 packed 9 % larger than at level 3 without it.
    if (passes == 1 && quick_kept) passes = 2;
  }
  tokens.resize(first_token);
  tokens.insert(tokens.end(), best.begin(), best.end());
  h = best_history;
}
