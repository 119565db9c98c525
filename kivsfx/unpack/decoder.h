// The 2.0 decoder's state and the steps that both loops share.
//
// UnpackEntry (unpack/unpack.h) runs the fast decoding loop;
// UnpackEntryReference (unpack/reference_decoder.h, for tests and fuzzing)
// runs the plain one, step for step as the format is defined.  Both give the
// same symbols, consume the same bits and produce the same bytes on every
// input, valid or damaged; the tests hold them to it.
#pragma once
#include <cstdint>

#include "unpack/bit_input.h"
#include "unpack/entry_stream.h"
#include "unpack/format_rules.h"
#include "unpack/huffman.h"

// ---- Refills ----
// Reads of the input test no bounds: each peeks the three bytes from byte_pos
// on (PeekBits16), or the fast loop loads a word (FillBits).  Instead, a
// decoding step, a table-set header and each code of the code lengths begin
// with a refill when byte_pos has passed their limit, so that all they read
// lies within the InputBufferSize bytes.
//
// The most bits each consumes before its last read:
//   a step: a main code, the length bits, a distance code (then the distance
//   bits); an audio step reads a single code
constexpr unsigned StepBits = MaxCodeLength + MostExtraBits(length_extra) + MaxCodeLength + MostExtraBits(dist_extra);
constexpr unsigned StepBitsBeforeLastRead = StepBits - MostExtraBits(dist_extra);
//   a header: the audio and keep bits, the channel count, and the lengths
//   of the code-length table (the last of them read last)
constexpr unsigned HeaderBits = 1 + 1 + ChannelCountBits + CodeLengthTableBits * CodeLengthAlphabetSize;
constexpr unsigned HeaderBitsBeforeLastRead = HeaderBits - CodeLengthTableBits;
//   a code of the code lengths: the code (then the extra bits of a run)
constexpr unsigned CodeLengthBitsBeforeLastRead = MaxCodeLength;
// The bytes such reads touch from byte_pos on: the last read begins in the
// byte of bit bit_pos + bits, bit_pos being at most 7, and peeks three bytes.
constexpr unsigned BytesTouched(unsigned bits_before_last_read) { return (7 + bits_before_last_read) / 8 + 3; }
static_assert(BytesTouched(StepBitsBeforeLastRead) == 8 && BytesTouched(HeaderBitsBeforeLastRead) == 13 &&
              BytesTouched(CodeLengthBitsBeforeLastRead) == 5);
// The highest limit each may have: its reads end in the buffer's last byte.
constexpr unsigned HighestLimit(unsigned bits_before_last_read) {
  return InputBufferSize - BytesTouched(bits_before_last_read);
}
// The lowest: a refill moves only the last RefillCarry bytes to the front, and
// byte_pos with them, so it must happen with byte_pos among them.
constexpr unsigned LowestLimit = InputBufferSize - RefillCarry - 1;

// The limits, each the highest less a margin.  A code of the code lengths
// refills only when its reads would pass the end; a step and a header refill
// earlier, 22 and 12 bytes before they must.  Valid input decodes the same
// with any limit in range, but where the refills happen decides which stale
// bytes the decoder reads from damaged or truncated input: the margins are
// part of what the decoder makes of such input, and stay.
constexpr unsigned StepRefillLimit = HighestLimit(StepBitsBeforeLastRead) - 22;
constexpr unsigned HeaderRefillLimit = HighestLimit(HeaderBitsBeforeLastRead) - 12;
constexpr unsigned CodeLengthRefillLimit = HighestLimit(CodeLengthBitsBeforeLastRead);
static_assert(StepRefillLimit == 8162 && HeaderRefillLimit == 8167 && CodeLengthRefillLimit == 8187);
static_assert(StepRefillLimit >= LowestLimit && HeaderRefillLimit >= LowestLimit &&
              CodeLengthRefillLimit >= LowestLimit);
// The window room ahead of write_pos below which pending bytes are flushed; it
// exceeds the longest match, so a step never overwrites bytes not yet handed
// on.
constexpr unsigned FlushRoom = 270;
static_assert(MaxMatchLength < FlushRoom);

struct UnpackState {
  DecodeTable main_table;
  DecodeTable distance_table;
  DecodeTable repeat_table;
  DecodeTable code_length_table;
  DecodeTable audio_tables[MaxAudioChannels];
  // The fast path's lookups, rebuilt with the tables above.
  QuickTable main_quick;
  QuickTable distance_quick;
  QuickTable repeat_quick;
  QuickTable audio_quick[MaxAudioChannels];
  unsigned char prev_lengths[MaxSetSize];  // code lengths of the previous table set
  std::uint32_t match_length;
  std::uint32_t match_distance;            // 1 to 2^20, or 0 from a history never set
  MatchHistory history;
  int audio_mode;                          // nonzero while an audio set is in force
  int channel_count;                       // 1 to 4
  int channel;                             // audio channel of the next byte
  std::int32_t cross_delta;                // the latest byte difference of any channel
  AudioChannel channels[MaxAudioChannels];
  // The window is zero after a non-solid reset, but zeroed lazily (see
  // ResetUnpacker): window_fill counts the bytes written since the reset, up
  // to WindowSize; window_zeroed is set once the part not yet written has
  // been cleared.
  std::uint32_t window_fill;
  int window_zeroed;
};
extern UnpackState unpack_state;

// Decodes one entry into the window as UnpackEntry does, with run_steps for
// the decoding steps between the first table set and the end of the entry
// (unpack/entry_driver.cpp).
void RunEntry(bool solid, void (*run_steps)());
void ResetUnpacker(bool solid);
// The table-set reader (unpack/table_sets.cpp).
void ReadCodeTables();
void CheckTableSwitchAtEnd();
// Before a match at distance from write_pos while the window has not been
// filled since the reset: clears what the match may read that the decoder has
// not written yet.
void ZeroUnwrittenWindow(std::uint32_t write_pos, std::uint32_t distance);
