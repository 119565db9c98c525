// Sending blocks as bits: the codes of the tables in force, built when a set
// is sent, and every symbol of a block written with them.
#include "compress/block_writer.h"

#include <cassert>
#include <cstring>

#include "compress/huffman_encoder.h"

// Uses the codes still in force, so it must run before SendTableSet replaces them. In audio mode
// the symbol comes from the table of write_channel, the channel whose turn is next.
void WriteSwitch(EntryPacker& p) {
  EncoderState& s = p.state;
  if (s.audio_mode) {
    int k = s.write_channel;
    WriteBits(p.out, s.audio_codes[k][AudioTableSwitch], s.audio_lengths[k][AudioTableSwitch]);
    if (s.stats != nullptr) s.stats->audio_switches++;
  } else {
    WriteBits(p.out, s.lz_codes[MainTableSwitch], s.lz_lengths[MainTableSwitch]);
    if (s.stats != nullptr) s.stats->main_symbols[MainTableSwitch]++;
  }
}

void SendTableSet(EntryPacker& p, const Block& b, const BlockLengths& l) {
  EncoderState& s = p.state;
  WriteCodeTables(p.out, s.prev_lengths, l.lengths, b.audio, b.channel_count, s.stats);
  s.tables_in_force = true;
  s.audio_mode = b.audio;
  if (b.audio) {
    s.channel_count = b.channel_count;
    // A channel the new set lacks falls back to 0: channel 3 under a 2-channel set restarts at 0.
    // PackPart picks start_channel by the same rule, which the assert in WriteAudioSymbols relies
    // on.
    if (s.write_channel >= s.channel_count) s.write_channel = 0;
    for (int k = 0; k < b.channel_count; k++) {
      std::memcpy(s.audio_lengths[k], l.lengths + AudioAlphabetSize * k, AudioAlphabetSize);
      BuildCanonicalCodes(s.audio_lengths[k], AudioAlphabetSize, s.audio_codes[k]);
    }
  } else {
    std::memcpy(s.lz_lengths, l.lengths, LzSetSize);
    // Canonical codes are numbered within one alphabet, so the three tables that lie back to back
    // in lz_lengths are built separately.
    BuildCanonicalCodes(s.lz_lengths, MainAlphabetSize, s.lz_codes);
    BuildCanonicalCodes(s.lz_lengths + DistanceTableAt, DistanceAlphabetSize, s.lz_codes + DistanceTableAt);
    BuildCanonicalCodes(s.lz_lengths + RepeatTableAt, RepeatAlphabetSize, s.lz_codes + RepeatTableAt);
  }
}

void WriteLzSymbols(EntryPacker& p, const Block& b) {
  EncoderState& s = p.state;
  BitWriter& out = p.out;
  const std::uint8_t* main_lengths = s.lz_lengths;
  const std::uint16_t* main_codes = s.lz_codes;
  const std::uint8_t* distance_lengths = s.lz_lengths + DistanceTableAt;
  const std::uint16_t* distance_codes = s.lz_codes + DistanceTableAt;
  // Relies on the repeat table lying right after the distance table, so that these point where
  // SendTableSet built the codes at RepeatTableAt.
  const std::uint8_t* repeat_lengths = distance_lengths + DistanceAlphabetSize;
  const std::uint16_t* repeat_codes = distance_codes + DistanceAlphabetSize;
  for (const LzToken& t : b.tokens) {
    unsigned symbol = t.symbol;
    WriteBits(out, main_codes[symbol], main_lengths[symbol]);
    // A literal or a repeat of the last match is complete in its main symbol.
    if (symbol < LiteralCount || symbol == RepeatLastMatch) continue;
    if (symbol >= FirstLengthSlot) {
      unsigned slot = symbol - FirstLengthSlot;
      // The distance alone determines the bonus, so it is taken off; what is left must fall in the
      // slot that the main symbol already names.
      unsigned value = t.length - MinNewMatchLength - NewMatchBonus(t.distance);
      assert(LengthSlot(value) == slot);
      if (length_extra[slot] != 0) WriteBits(out, value - length_base[slot], length_extra[slot]);
      std::uint32_t distance = t.distance - 1;
      unsigned dslot = DistanceSlot(distance);
      WriteBits(out, distance_codes[dslot], distance_lengths[dslot]);
      if (dist_extra[dslot] != 0) WriteBits(out, distance - dist_base[dslot], dist_extra[dslot]);
    } else if (symbol >= FirstShortDistance) {
      unsigned slot = symbol - FirstShortDistance;
      WriteBits(out, t.distance - 1 - short_dist_base[slot], short_dist_extra[slot]);
    } else {
      // Repeats of an earlier distance end up here: no distance is written, and the length goes
      // through the repeat table.
      unsigned value = t.length - MinRepeatMatchLength - RepeatBonus(t.distance);
      unsigned slot = LengthSlot(value);
      WriteBits(out, repeat_codes[slot], repeat_lengths[slot]);
      if (length_extra[slot] != 0) WriteBits(out, value - length_base[slot], length_extra[slot]);
    }
  }
  if (s.stats != nullptr) {
    for (unsigned i = 0; i < MainAlphabetSize; i++) s.stats->main_symbols[i] += b.lz.main[i];
    for (unsigned i = 0; i < DistanceAlphabetSize; i++) s.stats->distance_symbols[i] += b.lz.distance[i];
    for (unsigned i = 0; i < RepeatAlphabetSize; i++) s.stats->repeat_symbols[i] += b.lz.repeat[i];
  }
}

void WriteAudioSymbols(EntryPacker& p, const Block& b) {
  EncoderState& s = p.state;
  // start_channel was fixed when the deltas were made, while write_channel follows the bits sent;
  // if they differed, deltas would get another channel's codes.
  assert(s.write_channel == b.start_channel);
  int channel = b.start_channel;
  for (std::uint8_t d : b.deltas) {
    WriteBits(p.out, s.audio_codes[channel][d], s.audio_lengths[channel][d]);
    // With 2 channels and a start at 1, deltas take tables 1, 0, 1, 0.
    if (++channel == b.channel_count) channel = 0;
  }
  s.write_channel = channel;
  if (s.stats != nullptr) s.stats->audio_deltas += b.deltas.size();
}
