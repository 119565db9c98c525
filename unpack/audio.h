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
std::uint32_t PredictAudioByte(AudioChannel& c, std::int32_t cross_delta);
void AdaptAudioChannel(AudioChannel& c, std::int32_t& cross_delta, std::uint32_t delta, std::uint32_t out);

// delta: the symbol decoded from the current channel's table, 0 to 255.
// Returns the output byte; updates the current channel's record and cross_delta.
unsigned DecodeAudioByte(unsigned delta);
