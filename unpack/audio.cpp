// The audio predictor.
#include "unpack/audio.h"

#include "unpack/lz_decoder.h"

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

unsigned DecodeAudioByte(unsigned delta) {
  UnpackState& us = unpack_state;
  AudioChannel& c = us.channels[us.channel];
  std::uint32_t out = (PredictAudioByte(c, us.cross_delta) - delta) & 0xFF;
  AdaptAudioChannel(c, us.cross_delta, delta, out);
  return out;
}
