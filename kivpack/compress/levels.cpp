// The table of levels 1 to 5, what each trades for speed.
#include "compress/levels.h"

#include <algorithm>

#include "compress/lz_tokens.h"

const LevelSettings& SettingsOfLevel(int level) {
  // Chains walk one cache miss per candidate over the 1 MB window: depth is
  // what the hash-chain levels trade for speed.  The tree levels look at
  // every position and price every length.
  static const LevelSettings levels[BestLevel + 1] = {
      // tree, hash_bits, depth, nice, lazy, lazy_length, good_length, skip_after, passes, near_triples, lz_on_all_sound
      {false, 20, 4, 32, 0, 0, 0, 32, 0, false, false},             // 0: not a packing level; taken as 1
      {false, 20, 4, 32, 0, 0, 0, 32, 0, false, false},             // 1: greedy, short chains
      {false, 20, 12, 64, 1, 16, 8, 64, 0, true, false},            // 2
      {false, 20, 24, 128, 1, 128, 32, 256, 0, true, false},        // 3
      {true, 18, 24, 128, 0, 0, 0, 256, 1, true, false},            // 4: trees, one priced pass
      {true, 18, 64, MaxMatchLength, 0, 0, 0, 0, 3, true, true},    // 5: three passes, nothing skipped
  };
  return levels[std::clamp(level, StoredLevel, BestLevel)];
}
