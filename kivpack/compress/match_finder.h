// The match finder: the window's bytes and an index of their positions, by
// hash chains or by binary trees, that the parsers look up matches in.  The
// look-ups the parsers make at every position are inline here.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compress/levels.h"
#include "compress/lz_tokens.h"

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
// Leaves positions up to end out of the index: no later match will start there.
void SkipPositions(MatchFinder& finder, std::uint32_t end);

// ---- What the parsers do at every position, inline -----------------------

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

struct MatchPair {
  std::uint16_t length;
  std::uint32_t distance;
};

// Looks up pos in its tree, reporting into pairs (if not null; room for
// MaxMatchLength + 1) each match longer than all before it, and inserts pos as
// the new root; returns how many it reported.
unsigned SearchTree(MatchFinder& finder, std::uint32_t pos, MatchPair* pairs);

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

// Indexes pos, in its chain or its tree.
inline void InsertPosition(MatchFinder& f, std::uint32_t pos) {
  if (f.tree)
    SearchTree(f, pos, nullptr);
  else
    InsertChain(f, pos);
}

// Indexes every position up to end (exclusive) not yet indexed.
inline void InsertUpTo(MatchFinder& f, std::uint32_t end) {
  for (; f.inserted < end; f.inserted++) InsertPosition(f, f.inserted);
}
