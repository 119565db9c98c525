/*
 * Codes bytes as differences from an adaptive prediction and judges from a sample whether that is
 * worth trying; AudioState carries over from byte to byte, so bytes must be fed in stream order.
 */
#include "compress/audio_encoder.h"

#include <cmath>
#include <cstdlib>

unsigned EncodeAudioByte(AudioState& state, AudioChannel& c, unsigned byte) {
  // The mask wraps the difference: predicted 3 and actual 5 give 254.
  std::uint32_t delta = (PredictAudioByte(c, state.cross_delta) - byte) & 0xFF;
  AdaptAudioChannel(c, state.cross_delta, delta, byte);
  return delta;
}

void EncodeAudioBytes(AudioState& state, int channel_count, const std::uint8_t* data, std::size_t count,
                      std::uint8_t* deltas) {
  if (state.channel >= channel_count) state.channel = 0;
  int channel = state.channel;
  for (std::size_t i = 0; i < count; i++) {
    deltas[i] = static_cast<std::uint8_t>(EncodeAudioByte(state, state.channels[channel], data[i]));
    if (++channel == channel_count) channel = 0;
  }
  state.channel = channel;
}

namespace {

double Entropy(const std::uint32_t* counts, std::size_t total) {
  double bits = 0;
  // Unused values are skipped, as 0 times the logarithm of 0 is not a number.
  for (int i = 0; i < 256; i++)
    if (counts[i] != 0) bits -= counts[i] * std::log2(static_cast<double>(counts[i]) / static_cast<double>(total));
  return bits / static_cast<double>(total);
}

}  // namespace

double AudioLikeness(const std::uint8_t* data, std::size_t count) {
  constexpr std::size_t Sample = 16384;
  if (count < 64) return 0;
  std::size_t n = count < Sample ? count : Sample;
  // The sample is the middle of the data: for 20000 bytes it starts at 1808.
  const std::uint8_t* p = data + (count - n) / 2;
  std::uint32_t raw[256] = {};
  std::uint32_t diff[MaxAudioChannels][256] = {};
  // Starting here keeps p[i - 1 - s] inside the sample at the widest spacing.
  for (std::size_t i = MaxAudioChannels; i < n; i++) {
    raw[p[i]]++;
    for (unsigned s = 0; s < MaxAudioChannels; s++) diff[s][static_cast<std::uint8_t>(p[i] - p[i - 1 - s])]++;
  }
  double plain = Entropy(raw, n - MaxAudioChannels);
  double best = 8;
  for (unsigned s = 0; s < MaxAudioChannels; s++) best = std::fmin(best, Entropy(diff[s], n - MaxAudioChannels));
  return plain - best;
}
