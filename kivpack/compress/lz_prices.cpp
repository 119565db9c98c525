// Making the LZ parsers' prices: the defaults a chain starts with, and prices
// from counts, each symbol at -log2 of its share.
#include "compress/lz_prices.h"

#include <algorithm>
#include <cmath>

namespace {

// The price of every length after each bonus, for a form of match whose
// shortest length is min_length and whose length slots cost slot_costs.
template <std::size_t Bonuses>
void FillLengthCosts(std::uint32_t (&costs)[Bonuses][MaxMatchLength + 1], unsigned min_length,
                     const std::uint32_t* slot_costs) {
  for (unsigned bonus = 0; bonus < Bonuses; bonus++)
    for (unsigned length = 0; length <= MaxMatchLength; length++) {
      std::uint32_t cost = NoCost;
      unsigned shortest = min_length + bonus;
      if (length >= shortest && length <= shortest + MaxLengthValue) {
        unsigned slot = LengthSlot(length - shortest);
        cost = slot_costs[slot] + CostScale * length_extra[slot];
      }
      costs[bonus][length] = cost;
    }
}

void DeriveLengthCosts(LzCostModel& m) {
  FillLengthCosts(m.new_length, MinNewMatchLength, m.main + FirstLengthSlot);
  FillLengthCosts(m.repeat_length, MinRepeatMatchLength, m.repeat);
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
  for (unsigned i = 0; i < LiteralCount; i++) m.main[i] = 8 * CostScale;
  m.main[RepeatLastMatch] = 7 * CostScale;
  m.main[FirstRecentDistance] = 5 * CostScale;
  for (unsigned i = 1; i < RecentDistanceCount; i++) m.main[FirstRecentDistance + i] = 7 * CostScale;
  for (unsigned i = 0; i < ShortDistanceSlots; i++) m.main[FirstShortDistance + i] = 8 * CostScale;
  m.main[MainTableSwitch] = 15 * CostScale;
  for (unsigned i = 0; i < LengthSlots; i++) m.main[FirstLengthSlot + i] = (6 + i / 5) * CostScale;
  for (unsigned i = 0; i < DistanceAlphabetSize; i++) m.distance[i] = 5 * CostScale + i;
  for (unsigned i = 0; i < RepeatAlphabetSize; i++) m.repeat[i] = (3 + i / 4) * CostScale;
  m.literal_average = 8 * CostScale;
  DeriveLengthCosts(m);
}

const LzCostModel& DefaultCostModel() {
  static const LzCostModel defaults = [] {
    LzCostModel d;
    SetDefaultCosts(d);
    return d;
  }();
  return defaults;
}

void SetCostsFromCounts(LzCostModel& m, const LzCounts& counts) {
  PriceAlphabet(counts.main, MainAlphabetSize, m.main);
  PriceAlphabet(counts.distance, DistanceAlphabetSize, m.distance);
  PriceAlphabet(counts.repeat, RepeatAlphabetSize, m.repeat);
  std::uint64_t literals = 0, literal_cost = 0;
  for (unsigned i = 0; i < LiteralCount; i++) {
    literals += counts.main[i];
    literal_cost += static_cast<std::uint64_t>(counts.main[i]) * m.main[i];
  }
  m.literal_average = literals != 0 ? static_cast<std::uint32_t>(literal_cost / literals) : 8 * CostScale;
  DeriveLengthCosts(m);
}
