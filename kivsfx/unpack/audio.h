// The audio predictor: in an audio table set every output byte is sent as the
// difference between a predicted byte and the real one.
#pragma once
#include <cstdint>

// The predictor state of one audio channel.  Weights adapt every 32 bytes of
// the channel: the smallest of the eleven error sums moves one weight by one.
struct AudioChannel {
  std::int32_t weights[5];        // w0 to w4, each from -17 to 16
  // deltas[0]: difference of the channel's two bytes before the current one;
  // deltas[1]: the change of that difference; deltas[2], deltas[3]: the two
  // earlier values of deltas[1].
  std::int32_t deltas[4];
  std::int32_t prev_delta;        // latest byte difference, as a signed 8-bit value
  std::uint32_t error_sums[11];
  std::uint32_t decoded_count;    // bytes decoded on this channel since the reset
  std::uint32_t prev_byte;        // the channel's last output byte
};

// The two halves of one byte of a channel, shared by the decoder and the
// compressor: the prediction (the channel's history moves on first), then the
// adaptation to the delta and the byte that the prediction missed by it.
// Both run for every byte and are inline, below; the weight step that ends
// every 32nd byte of a channel is not:
// moves the weight that the smallest error sum names, and clears the sums.
void AdaptAudioWeights(AudioChannel& c);

namespace audio_detail {

// An 8-bit value read as a signed number: 128 to 255 stand for -128 to -1.
inline std::int32_t SignedByte(std::uint32_t value) { return static_cast<std::int8_t>(value); }

// Every term is far from the int32 limits: |D| <= 1024, |deltas| <= 255.
inline std::uint32_t Magnitude(std::int32_t value) { return static_cast<std::uint32_t>(value < 0 ? -value : value); }

}  // namespace audio_detail

inline std::uint32_t PredictAudioByte(AudioChannel& c, std::int32_t cross_delta) {
  c.decoded_count++;
  c.deltas[3] = c.deltas[2];
  c.deltas[2] = c.deltas[1];
  c.deltas[1] = c.prev_delta - c.deltas[0];
  c.deltas[0] = c.prev_delta;
  // The weights never leave -17..16 and the history holds differences of
  // bytes, so the weighted sum stays far from the int32 limits.
  std::int32_t p = 8 * static_cast<std::int32_t>(c.prev_byte) + c.weights[0] * c.deltas[0] +
                   c.weights[1] * c.deltas[1] + c.weights[2] * c.deltas[2] + c.weights[3] * c.deltas[3] +
                   c.weights[4] * cross_delta;
  // An arithmetic shift: the prediction is bits 3 to 10 of p.
  return static_cast<std::uint32_t>(p >> 3) & 0xFF;
}

inline void AdaptAudioChannel(AudioChannel& c, std::int32_t& cross_delta, std::uint32_t delta, std::uint32_t out) {
  using audio_detail::Magnitude;
  using audio_detail::SignedByte;
  // The error that each candidate correction would have left, with cross_delta
  // still the difference seen before this byte.  The four history terms lie
  // side by side in the record: d minus and d plus each of them go into the
  // odd and the even sums in one pass, which the compiler can vectorize.
  const std::int32_t d = SignedByte(delta) * 8;
  std::uint32_t minus[4], plus[4];
  for (unsigned k = 0; k < 4; k++) {
    minus[k] = Magnitude(d - c.deltas[k]);
    plus[k] = Magnitude(d + c.deltas[k]);
  }
  std::uint32_t* sums = c.error_sums;
  sums[0] += Magnitude(d);
  for (unsigned k = 0; k < 4; k++) {
    sums[2 * k + 1] += minus[k];
    sums[2 * k + 2] += plus[k];
  }
  sums[9] += Magnitude(d - cross_delta);
  sums[10] += Magnitude(d + cross_delta);

  c.prev_delta = SignedByte(out - c.prev_byte);
  cross_delta = c.prev_delta;
  c.prev_byte = out;
  if ((c.decoded_count & 31) == 0) AdaptAudioWeights(c);
}

// ---- The predictor as the fast decoding loop runs it ----
// The same bytes and records as PredictAudioByte then AdaptAudioChannel (the
// reference decoder's DecodeAudioByte), without the eleven additions
// of every byte: each byte's terms (D, and the five values it is compared
// with) are kept, and the sums are taken over up to 32 bytes at a time, when a
// weight step needs them or the loop hands the records on.  Each sum is then a
// loop over 32 lanes that the compiler turns into vector code; lanes not in
// use are cleared first, so they add nothing.  Every term fits 16 bits: |D| <= 1024,
// |deltas| <= 255, |cross_delta| <= 128.
constexpr unsigned AudioTermLanes = 32;
struct AudioTerms {
  std::int16_t d[AudioTermLanes];                // D of each byte kept
  std::int16_t against[5][AudioTermLanes];       // deltas[0] to deltas[3] and cross_delta at each
  unsigned count;                                // bytes kept, at most 32
};

// Adds the kept bytes' terms to c's error sums, and forgets them.
void AddAudioTerms(AudioChannel& c, AudioTerms& terms);

// Decodes delta on channel c as PredictAudioByte then AdaptAudioChannel do,
// keeping the byte's terms in terms.
inline std::uint32_t DecodeAudioByteKeepingTerms(AudioChannel& c, AudioTerms& terms, std::int32_t& cross_delta,
                                                 std::uint32_t delta) {
  using audio_detail::SignedByte;
  std::uint32_t out = (PredictAudioByte(c, cross_delta) - delta) & 0xFF;
  unsigned n = terms.count++;
  terms.d[n] = static_cast<std::int16_t>(SignedByte(delta) * 8);
  for (unsigned k = 0; k < 4; k++) terms.against[k][n] = static_cast<std::int16_t>(c.deltas[k]);
  terms.against[4][n] = static_cast<std::int16_t>(cross_delta);
  c.prev_delta = SignedByte(out - c.prev_byte);
  cross_delta = c.prev_delta;
  c.prev_byte = out;
  if ((c.decoded_count & 31) == 0) {
    AddAudioTerms(c, terms);
    AdaptAudioWeights(c);
  }
  return out;
}
