// The packing levels: how hard each one looks for matches and how it parses,
// kept apart so that a level's trade of speed for size reads in one table.
#pragma once

// The levels kivpack takes: 0 stores, 1 packs fastest to 5 best.
constexpr int StoredLevel = 0;
constexpr int FastestLevel = 1;
constexpr int DefaultLevel = 3;
constexpr int BestLevel = 5;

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
