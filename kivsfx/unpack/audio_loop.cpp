// The audio loop: the fast loop's steps under an audio table set, with the
// error sums taken 32 bytes at a time (DecodeAudioByteKeepingTerms).
#include "unpack/fast_loop.h"

namespace {

// At a fixed address, which the loop reaches without a register of its own
// (on a 32-bit processor it has few to spare).
AudioTerms audio_terms[MaxAudioChannels];

}  // namespace

void StartAudioTerms() {
  for (AudioTerms& terms : audio_terms) terms.count = 0;
}

bool RunAudioSteps(FastCursor& c, std::uint32_t steps) {
  UnpackState& us = unpack_state;
  unsigned char* const window = output_window.buffer;
  const unsigned char* const data = bit_input.data;
  const int count = us.channel_count;
  int channel = us.channel;
  std::int32_t cross_delta = us.cross_delta;
  BitBuffer bits = c.bits;
  std::uint32_t at = c.write_pos;
  std::int32_t to_go = c.left;
  // Every step writes one byte: the bytes left end the steps as a count, and
  // to_go alone counts the steps, down to stop.
  if (static_cast<std::uint32_t>(to_go) < steps) steps = static_cast<std::uint32_t>(to_go) + 1;
  const std::int32_t stop = to_go - static_cast<std::int32_t>(steps);
  bool table_switch = false;
  do {
    at &= WindowMask;
    FillBits(bits, data);
    unsigned s = DecodeFast(bits, us.audio_quick[channel], us.audio_tables[channel]);
    table_switch = s == AudioTableSwitch;
    if (table_switch) break;
    window[at++] = static_cast<unsigned char>(
        DecodeAudioByteKeepingTerms(us.channels[channel], audio_terms[channel], cross_delta, s));
    if (++channel >= count) channel = 0;
    to_go--;
  } while (to_go != stop);
  us.channel = channel;
  us.cross_delta = cross_delta;
  c.bits = bits;
  c.write_pos = at;
  c.left = to_go;
  return table_switch;
}

void SettleAudioTerms() {
  for (unsigned k = 0; k < MaxAudioChannels; k++)
    if (audio_terms[k].count != 0) AddAudioTerms(unpack_state.channels[k], audio_terms[k]);
}
