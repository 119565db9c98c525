// The audio predictor.
#include "unpack/audio.h"

#include <cstring>

namespace {

constexpr std::int32_t WeightFloor = -16;  // a weight at or above it may still go down
constexpr std::int32_t WeightCeiling = 16; // a weight below it may still go up

}  // namespace

void AdaptAudioWeights(AudioChannel& c) {
  // The smallest sum names the correction that would have helped most; on a
  // tie the lowest index wins, so sum 0 (no change) is preferred.
  unsigned best = 0;
  for (unsigned k = 1; k < 11; k++)
    if (c.error_sums[k] < c.error_sums[best]) best = k;
  for (std::uint32_t& sum : c.error_sums) sum = 0;
  if (best != 0) {
    std::int32_t& weight = c.weights[(best - 1) / 2];
    if (best & 1) {
      // Checked before the step, so a weight can reach -17.
      if (weight >= WeightFloor) weight--;
    } else {
      if (weight < WeightCeiling) weight++;
    }
  }
}

// In 16 bits throughout, eight lanes to a vector: a term is at most 1279 and a
// sum of 32 of them at most 40928, below 2^16.
static std::uint16_t Magnitude16(int value) {
  auto v = static_cast<std::int16_t>(value);
  return static_cast<std::uint16_t>(v < 0 ? -v : v);
}

// Adds the sums of |D - x| and of |D + x| over the lanes to sums[0] and
// sums[1].  One copy of the vector code serves every pair of sums.
[[gnu::noinline]] static void AddDistances(const std::int16_t* d, const std::int16_t* x, std::uint32_t* sums) {
  std::uint16_t minus = 0, plus = 0;
  for (unsigned i = 0; i < AudioTermLanes; i++) {
    minus = static_cast<std::uint16_t>(minus + Magnitude16(d[i] - x[i]));
    plus = static_cast<std::uint16_t>(plus + Magnitude16(d[i] + x[i]));
  }
  sums[0] += minus;
  sums[1] += plus;
}

void AddAudioTerms(AudioChannel& c, AudioTerms& terms) {
  // Lanes beyond the bytes kept still hold bytes taken before: make them add
  // nothing.  After a weight step all 32 are in use, and none is cleared.
  unsigned unused = AudioTermLanes - terms.count;
  if (unused != 0) {
    std::memset(terms.d + terms.count, 0, unused * sizeof terms.d[0]);
    for (auto& lanes : terms.against) std::memset(lanes + terms.count, 0, unused * sizeof lanes[0]);
  }
  std::uint16_t plain = 0;
  for (unsigned i = 0; i < AudioTermLanes; i++) plain = static_cast<std::uint16_t>(plain + Magnitude16(terms.d[i]));
  c.error_sums[0] += plain;
  for (unsigned k = 0; k < 5; k++) AddDistances(terms.d, terms.against[k], c.error_sums + 2 * k + 1);
  terms.count = 0;
}
