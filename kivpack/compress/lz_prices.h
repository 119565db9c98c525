// The LZ parsers' prices: what each symbol is expected to cost, from default
// guesses or from the counts of the latest parse, so that the parsers can
// weigh one form of a match against another and against literals.
#pragma once
#include <cstdint>

#include "compress/lz_tokens.h"

// Estimated price of each symbol in 1/16 bit, for the parsers' choices.
constexpr std::uint32_t CostScale = 16;
constexpr std::uint32_t NoCost = 0x3FFFFFFF;
struct LzCostModel {
  std::uint32_t main[MainAlphabetSize];
  std::uint32_t distance[DistanceAlphabetSize];
  std::uint32_t repeat[RepeatAlphabetSize];
  std::uint32_t literal_average;  // mean price of the literals
  // Price of the length part of a new match, by bonus (0..2) and actual
  // length; of a match at a recent distance, by bonus (0..3) and length.
  std::uint32_t new_length[MaxNewMatchBonus + 1][MaxMatchLength + 1];
  std::uint32_t repeat_length[MaxRepeatBonus + 1][MaxMatchLength + 1];
};
void SetDefaultCosts(LzCostModel& model);
// The default prices, made once: what the parsers' second opinions are
// priced by, whatever the segments before have taught the model.
const LzCostModel& DefaultCostModel();
void SetCostsFromCounts(LzCostModel& model, const LzCounts& counts);
inline std::uint32_t DistanceCost(const LzCostModel& model, std::uint32_t distance) {
  unsigned slot = DistanceSlot(distance - 1);
  return model.distance[slot] + CostScale * dist_extra[slot];
}
inline std::uint32_t ShortMatchCost(const LzCostModel& model, std::uint32_t distance) {
  unsigned slot = ShortDistanceSlot(distance - 1);
  return model.main[FirstShortDistance + slot] + CostScale * short_dist_extra[slot];
}
