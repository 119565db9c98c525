// Audio side of the 2.0 compressor: the decoder's predictor run forwards.
//
// In an audio table set every byte is sent as delta = (predicted - actual) &
// 0xFF, coded with the table of its channel.  The compressor runs the very
// predictor the decoder runs (same records, same adaptation), so both predict
// the same byte at every step.
#pragma once
#include <cstddef>
#include <cstdint>

#include "unpack/format_rules.h"  // AudioChannel: the predictor's record, shared with the decoder; MaxAudioChannels

struct AudioState {
  AudioChannel channels[MaxAudioChannels];
  std::int32_t cross_delta;  // latest byte difference of any channel
  int channel;               // channel of the next byte
};

// The delta that makes the decoder produce byte on channel record c; updates c
// and cross_delta as the decoder will.
unsigned EncodeAudioByte(AudioState& state, AudioChannel& c, unsigned byte);

// Deltas of count bytes over channel_count interleaved channels, starting on
// state.channel, which moves on after every byte.  When state.channel is not
// below channel_count it starts at 0, as the decoder does on reading the set.
void EncodeAudioBytes(AudioState& state, int channel_count, const std::uint8_t* data, std::size_t count,
                      std::uint8_t* deltas);

// A quick look at whether bytes are worth trying as audio: how many bits per
// byte less the differences between bytes one to MaxAudioChannels apart (one
// per channel count) take than the bytes themselves (order-0 entropies of a
// sample).
double AudioLikeness(const std::uint8_t* data, std::size_t count);
