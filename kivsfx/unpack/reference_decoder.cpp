// The reference decoder: every step read symbol by symbol through bit_input,
// every match copied byte by byte.  It shares with the fast loop only what
// frames an entry and what is rare (unpack/decoder.h: the reset, the table
// sets, the first clearing of the window, the end of an entry), and the
// shared audio predictor.
#include "unpack/reference_decoder.h"

#include "unpack/entry_stream.h"
#include "unpack/decoder.h"

unsigned DecodeAudioByte(unsigned delta) {
  UnpackState& us = unpack_state;
  AudioChannel& c = us.channels[us.channel];
  std::uint32_t out = (PredictAudioByte(c, us.cross_delta) - delta) & 0xFF;
  AdaptAudioChannel(c, us.cross_delta, delta, out);
  return out;
}

namespace {

void NextChannel() {
  UnpackState& us = unpack_state;
  if (++us.channel >= us.channel_count) us.channel = 0;
}

void CountWritten(std::uint32_t n) {
  UnpackState& us = unpack_state;
  us.window_fill = us.window_fill + n < WindowSize ? us.window_fill + n : WindowSize;
}

void CopyMatch() {
  UnpackState& us = unpack_state;
  OutputWindow& w = output_window;
  ZeroUnwrittenWindow(w.write_pos, us.match_distance);
  CountWritten(us.match_length);
  RecordMatch(us.history, us.match_length, us.match_distance);
  unpack_io.unpacked_left -= static_cast<std::int32_t>(us.match_length);
  // Byte by byte, so a distance shorter than the length repeats the bytes just
  // written.
  for (std::uint32_t n = us.match_length; n > 0; n--) {
    w.buffer[w.write_pos] = w.buffer[(w.write_pos - us.match_distance) & WindowMask];
    w.write_pos = (w.write_pos + 1) & WindowMask;
  }
}

void DecodeStep() {
  UnpackState& us = unpack_state;
  OutputWindow& w = output_window;
  w.write_pos &= WindowMask;
  if (bit_input.byte_pos > StepRefillLimit) RefillInput(false);
  if (((w.flush_pos - w.write_pos) & WindowMask) < FlushRoom && w.flush_pos != w.write_pos) FlushWindow();

  if (us.audio_mode) {
    unsigned s = DecodeSymbol(us.audio_tables[us.channel]);
    if (s == AudioTableSwitch) {
      ReadCodeTables();
      return;
    }
    w.buffer[w.write_pos++] = static_cast<unsigned char>(DecodeAudioByte(s));
    CountWritten(1);
    NextChannel();
    unpack_io.unpacked_left--;
    return;
  }

  unsigned s = DecodeSymbol(us.main_table);
  if (s < LiteralCount) {
    w.buffer[w.write_pos++] = static_cast<unsigned char>(s);
    CountWritten(1);
    unpack_io.unpacked_left--;
  } else if (s >= FirstLengthSlot) {
    unsigned slot = s - FirstLengthSlot;
    us.match_length = length_base[slot] + MinNewMatchLength + ReadBits(length_extra[slot]);
    unsigned d = DecodeSymbol(us.distance_table);
    us.match_distance = dist_base[d] + 1 + ReadBits(dist_extra[d]);
    us.match_length += NewMatchBonus(us.match_distance);
    CopyMatch();
  } else if (s == MainTableSwitch) {
    ReadCodeTables();
  } else if (s == RepeatLastMatch) {
    // Right after a reset this is a match of length 0: nothing is produced.
    us.match_length = us.history.last_match_length;
    us.match_distance = us.history.last_match_distance;
    CopyMatch();
  } else if (s < FirstShortDistance) {
    us.match_distance = RecentDistance(us.history, s - FirstRecentDistance);
    unsigned r = DecodeSymbol(us.repeat_table);
    us.match_length =
        length_base[r] + MinRepeatMatchLength + ReadBits(length_extra[r]) + RepeatBonus(us.match_distance);
    CopyMatch();
  } else {
    unsigned slot = s - FirstShortDistance;
    us.match_distance = short_dist_base[slot] + 1 + ReadBits(short_dist_extra[slot]);
    us.match_length = ShortMatchLength;
    CopyMatch();
  }
}

// Decoding steps until unpacked_left goes below 0 or the input runs past the
// packed data.
void RunPlainSteps() {
  while (unpack_io.unpacked_left >= 0) {
    DecodeStep();
    if (InputOverrun()) break;
  }
}

}  // namespace

void UnpackEntryReference(bool solid) { RunEntry(solid, RunPlainSteps); }
