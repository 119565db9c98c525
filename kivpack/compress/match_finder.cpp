// The match finder's index and window: hash chains for the lazy levels,
// binary trees for the optimal ones, and the buffer that slides under them.
#include "compress/match_finder.h"

#include <cassert>

namespace {

constexpr std::uint32_t BufferSlack = 16;

}  // namespace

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

namespace {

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

void SkipPositions(MatchFinder& f, std::uint32_t end) { f.inserted = end; }
