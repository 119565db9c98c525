// The 2.0 decoder's state and its internal steps.
//
// UnpackEntry (unpack/unpack.h) runs the fast decoding loop;
// UnpackEntryReference runs the plain one, step for step as the format is
// defined.  Both give the same symbols, consume the same bits and produce the
// same bytes on every input, valid or damaged; the tests hold them to it.
#pragma once
#include <cstdint>

#include "unpack/format_rules.h"
#include "unpack/huffman.h"

// Decoding steps run while the input position is at most these: a step, a
// table-set header, one code-length code each read within the 8192-byte input
// buffer from there on.
constexpr unsigned StepRefillLimit = 8162;
constexpr unsigned HeaderRefillLimit = 8167;
constexpr unsigned CodeLengthRefillLimit = 8187;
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

void UnpackEntryReference(unsigned char* window, bool solid);

void ResetUnpacker(bool solid);
void ReadCodeTables();
void CopyMatch();
void CheckTableSwitchAtEnd();
// Before a match at distance from write_pos while the window has not been
// filled since the reset: clears what the match may read that the decoder has
// not written yet.
void ZeroUnwrittenWindow(std::uint32_t write_pos, std::uint32_t distance);
// One decoding step of the plain loop.
void DecodeStep();
