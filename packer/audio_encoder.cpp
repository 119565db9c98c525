/*
 * Turns sound bytes into prediction errors, and estimates whether data would gain from that. Each
 * channel adapts its own weights from bytes already coded, while cross_delta carries the latest
 * byte change from one channel to the next. Bytes must therefore pass in stream order, with the
 * state kept between calls.
 */
#include "packer/audio_encoder.h"

#include <cmath>
#include <cstdlib>

unsigned PredictAudioByte(AudioState& state, AudioChannel& c, unsigned byte) {
  c.decoded_count++;
  c.deltas[3] = c.deltas[2];
  c.deltas[2] = c.deltas[1];
  // Second difference: needs the old deltas[0], so it precedes the overwrite below.
  c.deltas[1] = c.prev_delta - c.deltas[0];
  c.deltas[0] = c.prev_delta;
  std::int32_t p = 8 * static_cast<std::int32_t>(c.prev_byte) + c.weights[0] * c.deltas[0] +
                   c.weights[1] * c.deltas[1] + c.weights[2] * c.deltas[2] + c.weights[3] * c.deltas[3] +
                   c.weights[4] * state.cross_delta;
  unsigned predicted = static_cast<unsigned>(p >> 3) & 0xFF;
  unsigned delta = (predicted - byte) & 0xFF;

  // Signed error in the eighths that p uses: predicted 3 and byte 5 give delta 254, so d is -16.
  std::int32_t d = static_cast<std::int8_t>(delta) * 8;
  c.error_sums[0] += static_cast<std::uint32_t>(std::abs(d));
  for (int k = 0; k < 4; k++) {
    // Lowering weight k by 1 would have moved p down by deltas[k]; the next sum tries raising it.
    c.error_sums[1 + 2 * k] += static_cast<std::uint32_t>(std::abs(d - c.deltas[k]));
    c.error_sums[2 + 2 * k] += static_cast<std::uint32_t>(std::abs(d + c.deltas[k]));
  }
  c.error_sums[9] += static_cast<std::uint32_t>(std::abs(d - state.cross_delta));
  c.error_sums[10] += static_cast<std::uint32_t>(std::abs(d + state.cross_delta));

  c.prev_delta = static_cast<std::int8_t>(byte - c.prev_byte);
  state.cross_delta = c.prev_delta;
  c.prev_byte = byte;

  if ((c.decoded_count & 31) == 0) {
    unsigned k = 0;
    // Strict comparison: on a tie the lower index wins, so sum 0 leaves the weights alone.
    for (unsigned i = 1; i < 11; i++)
      if (c.error_sums[i] < c.error_sums[k]) k = i;
    for (std::uint32_t& sum : c.error_sums) sum = 0;
    if (k != 0) {
      // Sums 5 and 6 both map to weights[2]; odd lowers, even raises, within -17 to 16.
      std::int32_t& w = c.weights[(k - 1) / 2];
      if (k & 1) {
        if (w >= -16) w--;
      } else {
        if (w < 16) w++;
      }
    }
  }
  return delta;
}

void EncodeAudioBytes(AudioState& state, int channel_count, const std::uint8_t* data, std::size_t count,
                      std::uint8_t* deltas) {
  // A channel left from a larger channel_count restarts at 0, as in the decoder's ReadCodeTables.
  if (state.channel >= channel_count) state.channel = 0;
  int channel = state.channel;
  for (std::size_t i = 0; i < count; i++) {
    deltas[i] = static_cast<std::uint8_t>(PredictAudioByte(state, state.channels[channel], data[i]));
    if (++channel == channel_count) channel = 0;
  }
  state.channel = channel;
}

namespace {

double Entropy(const std::uint32_t* counts, std::size_t total) {
  double bits = 0;
  for (int i = 0; i < 256; i++)
    if (counts[i] != 0) bits -= counts[i] * std::log2(static_cast<double>(counts[i]) / static_cast<double>(total));
  return bits / static_cast<double>(total);
}

}  // namespace

double AudioLikeness(const std::uint8_t* data, std::size_t count) {
  constexpr std::size_t Sample = 16384;
  if (count < 64) return 0;
  std::size_t n = count < Sample ? count : Sample;
  const std::uint8_t* p = data + (count - n) / 2;
  std::uint32_t raw[256] = {};
  std::uint32_t diff[4][256] = {};
  // Starts at 4 so that the farthest distance, p[i - 4], stays inside the sample.
  for (std::size_t i = 4; i < n; i++) {
    raw[p[i]]++;
    for (int s = 0; s < 4; s++) diff[s][static_cast<std::uint8_t>(p[i] - p[i - 1 - s])]++;
  }
  double plain = Entropy(raw, n - 4);
  double best = 8;
  for (int s = 0; s < 4; s++) best = std::fmin(best, Entropy(diff[s], n - 4));
  // Bits saved per byte by the best distance; negative when differencing only hurts.
  return plain - best;
}
