// The fast decoding loop, shared by its three files: the entry driver runs
// it (unpack/entry_driver.cpp) in runs of steps, each run made by the LZ
// loop (unpack/lz_loop.cpp) or the audio loop (unpack/audio_loop.cpp).
//
// The loop keeps the next bits in a word of the machine (BitBuffer), decodes
// most codes with one table lookup and copies matches by words; for
// everything rare (a table set, a refill, a flush) the driver hands the input
// position back to bit_input and calls the same steps as the reference
// decoder.  Both make the same refills at the same input positions, so they
// decode the same bytes even from the stale buffer contents that damaged or
// truncated input leaves behind.
#pragma once
#include <cstdint>

#include "unpack/audio.h"
#include "unpack/bit_input.h"
#include "unpack/decoder.h"
#include "unpack/huffman.h"

// Every code is looked up with at least LookUpBits valid bits ahead, as
// PeekBits16 would read them.
constexpr unsigned LookUpBits = 16;
// A step reads at most a 15-bit main code, 5 length bits, a 15-bit distance
// code and 16 distance bits.  A 64-bit word holds the whole step after the
// fill that begins it.  A 32-bit word holds the main code with the length or
// short distance bits after it; before a later code, and before the distance
// bits, the step tops the word up when fewer bits are left than those need.
constexpr bool OneFillAStep = StepBits <= FilledBits && FilledBits - StepBitsBeforeLastRead >= LookUpBits;
constexpr unsigned RepeatCodeBits = MaxCodeLength + MostExtraBits(length_extra);  // a repeat code, its length bits
static_assert(OneFillAStep ||
              (FilledBits >= LookUpBits && FilledBits >= MaxCodeLength + MostExtraBits(short_dist_extra) &&
               FilledBits >= RepeatCodeBits && RepeatCodeBits >= LookUpBits && FilledBits >= MostExtraBits(dist_extra)));
// FillBits reads a word from pos: at the start of a step the position is at
// most StepRefillLimit bytes and 7 bits, a fill within the step comes after at
// most StepBitsBeforeLastRead bits, and pos is at most a word beyond the
// position.
static_assert((StepRefillLimit * 8 + 7 + StepBitsBeforeLastRead) / 8 + 2 * sizeof(BitWord) <= InputBufferSize);

// Within a step: makes sure of needed valid bits, which the fill before may
// no longer cover.
inline void FillBitsWithinStep(BitBuffer& b, const unsigned char* data, unsigned needed) {
  if constexpr (!OneFillAStep)
    if (b.avail < needed) FillBits(b, data);
}

inline unsigned DecodeFast(BitBuffer& b, const QuickTable& quick, const DecodeTable& table) {
  unsigned length;
  unsigned symbol = LookUpSymbol(quick, table, static_cast<unsigned>(b.bits >> (WordBits - LookUpBits)), length);
  b.bits <<= length;
  b.avail -= length;
  return symbol;
}

// The loop's own copies of the input position, the write position and the
// bytes left, which the driver hands to each run of steps.  Their address
// never leaves the runs' locals: the bytes written to the window cannot alias
// them, so they stay in registers.
struct FastCursor {
  BitBuffer bits;
  std::uint32_t write_pos;
  std::int32_t left;
  // Every byte written takes 1 from left, so the bytes written since the
  // reset follow from it and these, without a count per byte.
  std::int32_t left_at_start;
  std::uint32_t fill_at_start;
};

// window_fill when now_left bytes are left.
inline void UpdateWindowFill(const FastCursor& c, std::int32_t now_left) {
  std::uint64_t fill = c.fill_at_start + static_cast<std::uint64_t>(std::int64_t{c.left_at_start} - now_left);
  unpack_state.window_fill = fill < WindowSize ? static_cast<std::uint32_t>(fill) : WindowSize;
}

// Each runs `steps` steps at most, and stops early at a table switch, which it
// leaves to the driver (returning true) with the switch symbol consumed.  The
// LZ loop also stops once left goes below 0; the audio loop is given no more
// steps than the bytes left allow.
bool RunLzSteps(FastCursor& c, std::uint32_t steps);
bool RunAudioSteps(FastCursor& c, std::uint32_t steps);
// The audio loop keeps each byte's error-sum terms (AudioTerms) until the
// channels' records are needed whole.  StartAudioTerms forgets any kept, as
// the loop begins; SettleAudioTerms adds those kept to the records, before a
// table set is read and when the loop ends, so the records are whole whenever
// others may look at them.
void StartAudioTerms();
void SettleAudioTerms();
