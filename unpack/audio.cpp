// The audio predictor.
#include "unpack/audio.h"

#include "unpack/lz_decoder.h"

namespace {

// An 8-bit value read as a signed number: 128 to 255 stand for -128 to -1.
std::int32_t SignedByte(std::uint32_t value) {
  value &= 0xFF;
  return value >= 0x80 ? static_cast<std::int32_t>(value) - 0x100 : static_cast<std::int32_t>(value);
}

std::uint32_t Magnitude(std::int32_t value) {
  // Every term is far from the int32 limits: |D| <= 1024, |deltas| <= 255.
  return static_cast<std::uint32_t>(value < 0 ? -value : value);
}

// The weights never leave -17..16 and the history holds differences of bytes,
// so the weighted sum stays far from the int32 limits.
constexpr std::int32_t WeightFloor = -16;  // a weight at or above it may still go down
constexpr std::int32_t WeightCeiling = 16; // a weight below it may still go up

}  // namespace

std::uint32_t PredictAudioByte(AudioChannel& c, std::int32_t cross_delta) {
  c.decoded_count++;
  c.deltas[3] = c.deltas[2];
  c.deltas[2] = c.deltas[1];
  c.deltas[1] = c.prev_delta - c.deltas[0];
  c.deltas[0] = c.prev_delta;
  std::int32_t p = 8 * static_cast<std::int32_t>(c.prev_byte) + c.weights[0] * c.deltas[0] +
                   c.weights[1] * c.deltas[1] + c.weights[2] * c.deltas[2] + c.weights[3] * c.deltas[3] +
                   c.weights[4] * cross_delta;
  // An arithmetic shift: the prediction is bits 3 to 10 of p.
  return static_cast<std::uint32_t>(p >> 3) & 0xFF;
}

void AdaptAudioChannel(AudioChannel& c, std::int32_t& cross_delta, std::uint32_t delta, std::uint32_t out) {
  // The error that each candidate correction would have left, with cross_delta
  // still the difference seen before this byte.
  std::int32_t d = SignedByte(delta) * 8;
  const std::int32_t terms[5] = {c.deltas[0], c.deltas[1], c.deltas[2], c.deltas[3], cross_delta};
  c.error_sums[0] += Magnitude(d);
  for (int k = 0; k < 5; k++) {
    c.error_sums[2 * k + 1] += Magnitude(d - terms[k]);
    c.error_sums[2 * k + 2] += Magnitude(d + terms[k]);
  }

  c.prev_delta = SignedByte(out - c.prev_byte);
  cross_delta = c.prev_delta;
  c.prev_byte = out;

  if ((c.decoded_count & 31) == 0) {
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
}

unsigned DecodeAudioByte(unsigned delta) {
  UnpackState& us = unpack_state;
  AudioChannel& c = us.channels[us.channel];
  std::uint32_t out = (PredictAudioByte(c, us.cross_delta) - delta) & 0xFF;
  AdaptAudioChannel(c, us.cross_delta, delta, out);
  return out;
}
