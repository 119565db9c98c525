// Counting LZ tokens: the statistics that blocks are weighed by and that the
// prices of the next parse are made from.
#include "compress/lz_tokens.h"

#include <algorithm>
#include <cmath>

// Tallies tokens in one pass: each adds its main symbol, then whatever slot and extra bits its
// form needs. Counts are added to what is there, never cleared, so the caller zeroes them first,
// as EstimateTokenBits does before pricing them.
void CountTokens(const LzToken* tokens, std::size_t count, LzCounts& counts) {
  for (std::size_t i = 0; i < count; i++) {
    const LzToken& t = tokens[i];
    counts.main[t.symbol]++;
    if (t.symbol < LiteralCount || t.symbol == RepeatLastMatch) continue;
    // Forms are told apart from the highest symbols down, since a new match would also pass the
    // short-distance test.
    if (t.symbol >= FirstLengthSlot) {
      counts.extra_bits += length_extra[t.symbol - FirstLengthSlot];
      unsigned slot = DistanceSlot(t.distance - 1);
      counts.distance[slot]++;
      counts.extra_bits += dist_extra[slot];
    } else if (t.symbol >= FirstShortDistance) {
      counts.extra_bits += short_dist_extra[t.symbol - FirstShortDistance];
    } else {
      // The length includes its bonus; one below the form's minimum would wrap this unsigned value
      // and index outside the table.
      unsigned slot = LengthSlot(t.length - MinRepeatMatchLength - RepeatBonus(t.distance));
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

double EstimateTokenBits(const LzToken* tokens, std::size_t count) {
  LzCounts c{};
  CountTokens(tokens, count, c);
  auto alphabet = [](const std::uint32_t* n, unsigned size) {
    double total = 0, bits = 0;
    for (unsigned i = 0; i < size; i++) total += n[i];
    // Counts 3 and 1 give 3 * 1 + 1 * 2 = 5 bits, as log2(4 / 3) is raised to 1. Skipping zeros
    // avoids dividing by zero.
    for (unsigned i = 0; i < size; i++)
      if (n[i] != 0) bits += n[i] * std::max(1.0, std::log2(total / n[i]));
    return bits;
  };
  // The cost of sending the code tables is not included.
  return alphabet(c.main, MainAlphabetSize) + alphabet(c.distance, DistanceAlphabetSize) +
         alphabet(c.repeat, RepeatAlphabetSize) + static_cast<double>(c.extra_bits);
}
