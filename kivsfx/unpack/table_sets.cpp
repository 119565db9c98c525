// Table sets: the code lengths that a set sends (as they are, or as changes
// to the previous set's), and the decoding tables built from them.  A set
// comes once for a whole block of codes, so this code is built for size,
// apart from the decoding loops.
#include <cstring>

#include "unpack/entry_stream.h"
#include "unpack/decoder.h"

void ReadCodeTables() {
  UnpackState& us = unpack_state;
  if (bit_input.byte_pos > HeaderRefillLimit) RefillInput(false);

  us.audio_mode = static_cast<int>(ReadBits(1));
  // keep 0: the lengths are sent as they are; keep 1: as changes (mod 16) to the
  // previous set's lengths at the same positions, whatever kind that set was.
  if (ReadBits(1) == 0) std::memset(us.prev_lengths, 0, sizeof us.prev_lengths);
  unsigned size = LzSetSize;
  if (us.audio_mode) {
    us.channel_count = static_cast<int>(ReadBits(ChannelCountBits)) + 1;
    if (us.channel >= us.channel_count) us.channel = 0;
    size = AudioAlphabetSize * static_cast<unsigned>(us.channel_count);
  }

  unsigned char code_lengths[CodeLengthAlphabetSize];
  for (unsigned char& length : code_lengths) length = static_cast<unsigned char>(ReadBits(CodeLengthTableBits));
  BuildDecodeTable(code_lengths, us.code_length_table, CodeLengthAlphabetSize);

  // Positions past this set's size become 0, as if the set gave them no
  // code: they are what a later, larger set with the keep bit adds to, and
  // the packer codes that set against the same zeros.
  unsigned char lengths[MaxSetSize] = {};
  for (unsigned i = 0; i < size;) {
    if (bit_input.byte_pos > CodeLengthRefillLimit) RefillInput(false);
    unsigned code = DecodeSymbol(us.code_length_table);
    if (code < RepeatPrevious) {
      lengths[i] = static_cast<unsigned char>((us.prev_lengths[i] + code) & CodeLengthMask);
      i++;
      continue;
    }
    unsigned run;
    unsigned char value = 0;
    if (code == RepeatPrevious) {
      run = ReadBits(RepeatPreviousBits) + RepeatPreviousMinRun;
      // At the first position there is no length before: the run repeats 0,
      // "no code", the value that stands before any set.
      if (i > 0) value = lengths[i - 1];
    } else if (code == ShortZeros) {
      run = ReadBits(ShortZerosBits) + ShortZerosMinRun;
    } else {
      run = ReadBits(LongZerosBits) + LongZerosMinRun;
    }
    // A run that would pass the end of the set stops there.
    for (; run > 0 && i < size; run--) lengths[i++] = value;
  }

  if (us.audio_mode) {
    // Channels beyond channel_count keep their old tables.
    for (int k = 0; k < us.channel_count; k++) {
      BuildDecodeTable(lengths + AudioAlphabetSize * k, us.audio_tables[k], AudioAlphabetSize);
      BuildQuickTable(us.audio_tables[k], us.audio_quick[k]);
    }
  } else {
    BuildDecodeTable(lengths, us.main_table, MainAlphabetSize);
    BuildDecodeTable(lengths + DistanceTableAt, us.distance_table, DistanceAlphabetSize);
    BuildDecodeTable(lengths + RepeatTableAt, us.repeat_table, RepeatAlphabetSize);
    BuildQuickTable(us.main_table, us.main_quick);
    BuildQuickTable(us.distance_table, us.distance_quick);
    BuildQuickTable(us.repeat_table, us.repeat_quick);
  }
  std::memcpy(us.prev_lengths, lengths, sizeof us.prev_lengths);
}

void CheckTableSwitchAtEnd() {
  // A solid entry reads no table set of its own: the stream sends it after the
  // last byte of the entry before.  With fewer than five bytes left there is
  // no room for one.
  if (bit_input.byte_pos + 5 > bit_input.valid_bytes) return;
  UnpackState& us = unpack_state;
  if (us.audio_mode) {
    if (DecodeSymbol(us.audio_tables[us.channel]) == AudioTableSwitch) ReadCodeTables();
  } else {
    if (DecodeSymbol(us.main_table) == MainTableSwitch) ReadCodeTables();
  }
}
