// The 2.0 decoder: LZ77 over the 1 MB window with canonical Huffman codes, and
// the audio mode.
//
// Two loops run the decoding steps.  The plain one (unpack/reference_decoder.cpp,
// for tests and fuzzing) reads through bit_input with the bit reads of
// huffman.cpp.  The fast one here (RunFastSteps) keeps the next bits in a
// word of the machine, decodes most codes with one table lookup and copies
// matches by words; for everything rare (a table set, a refill, a flush) it
// hands the input position back to bit_input and calls the same internal
// steps as the plain loop.  Both make the same refills at the same input positions, so they
// decode the same bytes even from the stale buffer contents that damaged or
// truncated input leaves behind.
#include "unpack/lz_decoder.h"

#include <cstring>
#include <type_traits>

#include "unpack/entry_stream.h"
#include "unpack/unpack.h"

UnpackState unpack_state;

void ResetUnpacker(bool solid) {
  bit_input.byte_pos = 0;
  bit_input.bit_pos = 0;
  if (solid) return;
  // A non-solid entry starts from nothing: a match that reaches back before
  // its first byte copies zeros.  The tables, audio_mode and channel_count are
  // left alone: the entry's first table set replaces them.
  UnpackState& us = unpack_state;
  us.channel = 0;
  us.cross_delta = 0;
  std::memset(us.channels, 0, sizeof us.channels);
  us.history = MatchHistory{};
  // The window starts as zeros, yet only a match that reads a position the
  // decoder has not written since this reset can see them.  Clearing the
  // whole megabyte for every entry would cost more than decoding a small one,
  // so only the head is cleared here, the part that CopyStored borrows as its
  // copy buffer (its writes stay visible as they would over a cleared
  // window), and the rest is cleared by ZeroUnwrittenWindow when a match
  // first reads beyond what was written.
  std::memset(output_window.buffer, 0, StoredCopySize);
  us.window_fill = 0;
  us.window_zeroed = 0;
  std::memset(us.prev_lengths, 0, sizeof us.prev_lengths);
  output_window.flush_pos = 0;
  output_window.write_pos = 0;
}

void ZeroUnwrittenWindow(std::uint32_t write_pos, std::uint32_t distance) {
  UnpackState& us = unpack_state;
  // Until the window is filled the decoder has written exactly the positions
  // below write_pos; a match reads beyond them when its distance passes
  // write_pos, or is 0 (it then copies write_pos onto itself).
  if (us.window_zeroed || us.window_fill >= WindowSize || distance - 1 < write_pos) return;
  std::uint32_t from = write_pos > StoredCopySize ? write_pos : StoredCopySize;
  std::memset(output_window.buffer + from, 0, WindowSize - from);
  us.window_zeroed = 1;
}

namespace {

// ---- The fast loop ------------------------------------------------------

// The next bits of bit_input.data, held in a word of the machine: 64 bits
// where the registers hold them, 32 on a 32-bit processor, where every shift
// of a 64-bit value takes several instructions.
//   bits:  the unread bits, the next one in the top bit.  Below the avail
//          valid ones lie either the stream's following bits or zeros.
//   avail: how many of bits are valid.
//   pos:   index in data of the first byte not yet in bits.
// The input position bit_input would hold is pos * 8 - avail bits.
// A test build may ask for the other width (KIV_BIT_WORD_BITS), so that both
// run against the plain loop on any machine.
#if defined(KIV_BIT_WORD_BITS)
using BitWord = std::conditional_t<KIV_BIT_WORD_BITS == 64, std::uint64_t, std::uint32_t>;
#else
using BitWord = std::conditional_t<sizeof(void*) >= 8, std::uint64_t, std::uint32_t>;
#endif
constexpr unsigned WordBits = sizeof(BitWord) * 8;
struct BitBuffer {
  BitWord bits;
  unsigned avail;
  std::uint32_t pos;
};

// A fill leaves at least this many valid bits: the word less the bits of the
// byte that a fill cannot split.  Every code is looked up with at least
// LookUpBits valid bits ahead, as PeekBits16 would read them.
constexpr unsigned FilledBits = WordBits - 8;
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

inline BitWord LoadBigEndian(const unsigned char* p) {
  BitWord v;
  std::memcpy(&v, p, sizeof v);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if constexpr (sizeof v == 8)
    return __builtin_bswap64(v);
  else
    return __builtin_bswap32(v);
#elif defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return v;
#else
  v = 0;
  for (unsigned i = 0; i < sizeof v; i++) v = v << 8 | p[i];
  return v;
#endif
}

// The input buffer is far below 2^29 bytes, so this fits 32 bits.
inline std::uint32_t ConsumedBits(const BitBuffer& b) { return b.pos * 8 - b.avail; }
static_assert(InputBufferSize < (1u << 29));

// Tops bits up to at least FilledBits with one load of a word.  The bits it
// brings beyond the whole bytes it counts are the stream's own, so the next
// fill may OR them in again.  Needs pos + sizeof(BitWord) <= InputBufferSize:
// at the start of a step the position is at most StepRefillLimit bytes and 7
// bits, a fill within the step comes after at most StepBitsBeforeLastRead
// bits, and pos is at most a word beyond the position.
inline void FillBits(BitBuffer& b, const unsigned char* data) {
  b.bits |= LoadBigEndian(data + b.pos) >> b.avail;
  b.pos += (WordBits - 1 - b.avail) >> 3;
  b.avail |= FilledBits;
}
static_assert((StepRefillLimit * 8 + 7 + StepBitsBeforeLastRead) / 8 + 2 * sizeof(BitWord) <= InputBufferSize);
// Within a step: makes sure of needed valid bits, which the fill before may
// no longer cover.
inline void FillBitsWithinStep(BitBuffer& b, const unsigned char* data, unsigned needed) {
  if constexpr (!OneFillAStep)
    if (b.avail < needed) FillBits(b, data);
}

// Takes the buffer up from bit_input's position.  Near the end of data the
// bytes past it are taken as zeros: they would lie beyond the next step's
// refill threshold, so no step reads them before the refill drops them.
void LoadBitBuffer(BitBuffer& b) {
  b.pos = bit_input.byte_pos;
  b.bits = 0;
  b.avail = 0;
  if (b.pos + sizeof(BitWord) <= InputBufferSize) {
    FillBits(b, bit_input.data);
  } else {
    unsigned char tail[sizeof(BitWord)] = {};
    std::memcpy(tail, bit_input.data + b.pos, InputBufferSize - b.pos);
    b.bits = LoadBigEndian(tail);
    b.pos += sizeof(BitWord) - 1;
    b.avail = FilledBits;
  }
  b.bits <<= bit_input.bit_pos;
  b.avail -= bit_input.bit_pos;
}

void StoreBitBuffer(const BitBuffer& b) {
  std::uint32_t consumed = ConsumedBits(b);
  bit_input.byte_pos = consumed >> 3;
  bit_input.bit_pos = consumed & 7;
}

// The consumed bit count (as ConsumedBits gives it) beyond which the input has
// run past the packed bytes delivered so far; see InputOverrun.
std::int64_t OverrunBits() {
  return (static_cast<std::int64_t>(bit_input.stream_end) - static_cast<std::int64_t>(bit_input.stream_base)) * 8;
}

// n from 0 to 16.
inline unsigned TakeBits(BitBuffer& b, unsigned n) {
  unsigned value = static_cast<unsigned>((b.bits >> (WordBits - 1 - n)) >> 1);
  b.bits <<= n;
  b.avail -= n;
  return value;
}

inline unsigned DecodeFast(BitBuffer& b, const QuickTable& quick, const DecodeTable& table) {
  unsigned length;
  unsigned symbol = LookUpSymbol(quick, table, static_cast<unsigned>(b.bits >> (WordBits - LookUpBits)), length);
  b.bits <<= length;
  b.avail -= length;
  return symbol;
}

// CopyMatch for the fast loop, on its own write position; returns the new one.
// A copy that neither wraps nor overlaps within 8 bytes goes by 8-byte words:
// each word's source then lies wholly before the destination (already written)
// or wholly after it (not yet overwritten), exactly as byte by byte.  The copy
// never writes past the match: the bytes ahead of write_pos are the oldest of
// the window, which a match at a long distance may still read.
inline std::uint32_t CopyMatchFast(unsigned char* window, std::uint32_t wp, std::uint32_t distance,
                                   std::uint32_t length) {
  UnpackState& us = unpack_state;
  us.match_distance = distance;
  us.match_length = length;
  RecordMatch(us.history, length, distance);

  std::uint32_t src = (wp - distance) & WindowMask;
  std::uint32_t end = wp + length;
  if (end <= WindowSize && src + length <= WindowSize) {
    unsigned char* d = window + wp;
    const unsigned char* s = window + src;
    if (distance - 8 <= WindowSize - 16) {
      if (length >= 8) {
        // The last word ends where the copy ends, over part of the word
        // before: what it reads lies 8 bytes or more away, so it is final.
        std::uint32_t tail = length - 8;
        for (std::uint32_t i = 0; i < tail; i += 8) std::memcpy(d + i, s + i, 8);
        std::memcpy(d + tail, s + tail, 8);
      } else {
        for (; length > 0; length--) *d++ = *s++;
      }
    } else if (distance == 1) {
      std::memset(d, *s, length);
    } else if (src != wp) {
      for (; length > 0; length--) *d++ = *s++;
    }
    // src == wp (a distance of 0 from a history never set, or of the whole
    // window) copies every byte onto itself.
    return end & WindowMask;
  }
  for (; length > 0; length--) {
    window[wp] = window[(wp - distance) & WindowMask];
    wp = (wp + 1) & WindowMask;
  }
  return wp;
}

// The decoding steps of one entry, as the reference decoder runs them, until
// unpacked_left goes below 0 or the input runs past the packed data.
void RunFastSteps() {
  UnpackState& us = unpack_state;
  unsigned char* const window = output_window.buffer;
  const unsigned char* const data = bit_input.data;
  std::uint32_t wp = output_window.write_pos;
  std::int32_t left = unpack_io.unpacked_left;
  BitBuffer b;
  LoadBitBuffer(b);
  std::int64_t overrun_bits = OverrunBits();
  // Every byte written takes 1 from left, so the bytes written since the
  // reset follow from it without a count per byte.
  const std::int32_t left_at_start = left;
  const std::uint32_t fill_at_start = us.window_fill;
  auto update_fill = [&](std::int32_t now_left) {
    std::uint64_t fill = fill_at_start + static_cast<std::uint64_t>(std::int64_t{left_at_start} - now_left);
    us.window_fill = fill < WindowSize ? static_cast<std::uint32_t>(fill) : WindowSize;
  };
  // Before a match: a distance beyond write_pos (or 0) may read what the
  // decoder has not written since the reset.
  auto before_match = [&](std::uint32_t at, std::int32_t now_left, std::uint32_t distance) {
    if (distance - 1 >= at && !us.window_zeroed) [[unlikely]] {
      update_fill(now_left);
      ZeroUnwrittenWindow(at, distance);
    }
  };

  // Hands the position back to bit_input, runs a step of the plain decoder's,
  // and takes the position up again.
  auto call_out = [&](void (*step)()) {
    output_window.write_pos = wp;
    unpack_io.unpacked_left = left;
    StoreBitBuffer(b);
    step();
    LoadBitBuffer(b);
    overrun_bits = OverrunBits();
    wp = output_window.write_pos;
  };
  constexpr std::uint32_t refill_after = StepRefillLimit * 8 + 7;

  // The steps below work on copies of the bit buffer, the write position and
  // the bytes left, whose address never leaves them: the bytes written to the
  // window cannot alias the copies, so they stay in registers.  Each runs
  // `steps` steps at most and stops early at a table switch, which it leaves
  // to the caller (returning true) with the switch symbol consumed.

  // One LZ step on the bits filled before it.
  auto lz_step = [&](BitBuffer& bits, std::uint32_t& at, std::int32_t& to_go) -> bool {
    unsigned s = DecodeFast(bits, us.main_quick, us.main_table);
    if (s < LiteralCount) {
      window[at++] = static_cast<unsigned char>(s);
      to_go--;
    } else if (s >= FirstLengthSlot) {
      unsigned slot = s - FirstLengthSlot;
      std::uint32_t length = length_base[slot] + MinNewMatchLength + TakeBits(bits, length_extra[slot]);
      FillBitsWithinStep(bits, data, LookUpBits);
      unsigned d = DecodeFast(bits, us.distance_quick, us.distance_table);
      FillBitsWithinStep(bits, data, dist_extra[d]);
      std::uint32_t distance = dist_base[d] + 1 + TakeBits(bits, dist_extra[d]);
      length += NewMatchBonus(distance);
      before_match(at, to_go, distance);
      at = CopyMatchFast(window, at, distance, length);
      to_go -= static_cast<std::int32_t>(length);
    } else if (s == MainTableSwitch) {
      return true;
    } else if (s == RepeatLastMatch) {
      std::uint32_t length = us.history.last_match_length;
      before_match(at, to_go, us.history.last_match_distance);
      at = CopyMatchFast(window, at, us.history.last_match_distance, length);
      to_go -= static_cast<std::int32_t>(length);
    } else if (s < FirstShortDistance) {
      std::uint32_t distance = RecentDistance(us.history, s - FirstRecentDistance);
      FillBitsWithinStep(bits, data, RepeatCodeBits);
      unsigned r = DecodeFast(bits, us.repeat_quick, us.repeat_table);
      std::uint32_t length = length_base[r] + MinRepeatMatchLength + TakeBits(bits, length_extra[r]);
      length += RepeatBonus(distance);
      before_match(at, to_go, distance);
      at = CopyMatchFast(window, at, distance, length);
      to_go -= static_cast<std::int32_t>(length);
    } else {
      unsigned slot = s - FirstShortDistance;
      std::uint32_t distance = short_dist_base[slot] + 1 + TakeBits(bits, short_dist_extra[slot]);
      before_match(at, to_go, distance);
      at = CopyMatchFast(window, at, distance, ShortMatchLength);
      to_go -= static_cast<std::int32_t>(ShortMatchLength);
    }
    return false;
  };
  auto lz_steps = [&](std::uint32_t steps) -> bool {
    BitBuffer bits = b;
    std::uint32_t at = wp;
    std::int32_t to_go = left;
    bool table_switch = false;
    do {
      at &= WindowMask;
      FillBits(bits, data);
      if (lz_step(bits, at, to_go)) {
        table_switch = true;
        break;
      }
    } while (--steps != 0 && to_go >= 0);
    b = bits;
    wp = at;
    left = to_go;
    return table_switch;
  };

  // The steps of an audio table set, with the error sums taken 32 bytes at a
  // time (DecodeAudioByteKeepingTerms).  The terms kept are added to the
  // records before a table set is read and when the loop ends, so the records
  // are whole whenever others may look at them.
  AudioTerms terms[MaxAudioChannels] = {};
  auto add_terms = [&] {
    for (unsigned k = 0; k < MaxAudioChannels; k++)
      if (terms[k].count != 0) AddAudioTerms(us.channels[k], terms[k]);
  };
  auto audio_steps = [&](std::uint32_t steps) -> bool {
    const int count = us.channel_count;
    int channel = us.channel;
    std::int32_t cross_delta = us.cross_delta;
    BitBuffer bits = b;
    std::uint32_t at = wp;
    std::int32_t to_go = left;
    // Every step writes one byte: the bytes left end the steps as a count.
    if (static_cast<std::uint32_t>(to_go) < steps) steps = static_cast<std::uint32_t>(to_go) + 1;
    bool table_switch = false;
    do {
      at &= WindowMask;
      FillBits(bits, data);
      unsigned s = DecodeFast(bits, us.audio_quick[channel], us.audio_tables[channel]);
      table_switch = s == AudioTableSwitch;
      if (table_switch) break;
      window[at++] = static_cast<unsigned char>(
          DecodeAudioByteKeepingTerms(us.channels[channel], terms[channel], cross_delta, s));
      if (++channel >= count) channel = 0;
      to_go--;
    } while (--steps != 0);
    us.channel = channel;
    us.cross_delta = cross_delta;
    b = bits;
    wp = at;
    left = to_go;
    return table_switch;
  };

  while (left >= 0) {
    wp &= WindowMask;
    if (ConsumedBits(b) > refill_after) [[unlikely]]
      call_out([] { RefillInput(false); });
    std::uint32_t flush_pos = output_window.flush_pos;
    if (((flush_pos - wp) & WindowMask) < FlushRoom && flush_pos != wp) [[unlikely]]
      call_out(FlushWindow);

    // The plain loop checks before every step whether the input needs a
    // refill or the window a flush, and after it whether the input ran past
    // the packed data.  A step consumes at most StepBits bits and writes at
    // most MaxMatchLength bytes, so from here none of the three can happen for
    // `steps` steps: they run without the checks, and the checks come back
    // after them, at the same positions as in the plain loop.
    std::uint32_t consumed = ConsumedBits(b);
    flush_pos = output_window.flush_pos;
    std::uint32_t room = flush_pos == wp ? WindowSize : (flush_pos - wp) & WindowMask;
    std::uint32_t steps = (refill_after - consumed) / StepBits + 1;
    std::uint32_t by_room = (room - FlushRoom) / MaxMatchLength + 1;
    if (by_room < steps) steps = by_room;
    std::int64_t to_overrun = overrun_bits - consumed;
    if (to_overrun < static_cast<std::int64_t>(steps) * StepBits)
      steps = to_overrun < StepBits ? 1 : static_cast<std::uint32_t>(to_overrun) / StepBits;

    if (us.audio_mode ? audio_steps(steps) : lz_steps(steps)) {
      add_terms();
      call_out(ReadCodeTables);
    }
    if (static_cast<std::int64_t>(ConsumedBits(b)) > overrun_bits) break;
  }
  add_terms();
  update_fill(left);
  output_window.write_pos = wp;
  unpack_io.unpacked_left = left;
  StoreBitBuffer(b);
}

}  // namespace

void RunEntry(unsigned char* window, bool solid, void (*run_steps)()) {
  output_window.buffer = window;
  ResetUnpacker(solid);
  // The entry's bit stream starts afresh at its first packed byte, also for a
  // solid entry.
  RefillInput(true);
  if (!solid) ReadCodeTables();
  // Steps run while fewer than the expected number of bytes have been
  // produced; a last match may go beyond it, and its bytes are written too.
  // An expected size of 2^31 or more, negative here, runs no step.
  if (unpack_io.unpacked_left >= 0) {
    unpack_io.unpacked_left--;
    // Damaged data could otherwise go on without end: steps that produce
    // nothing (table sets, a repeat of a match of length 0) keep decoding the
    // stale buffer once the packed data is used up.  A valid stream never
    // reads past its own bytes, so stopping there changes nothing for it, and
    // every step consumes at least one bit, which bounds both the steps and
    // the output by the packed size.
    run_steps();
  }
  // A stream that ran past its data has no table set to send after it.
  if (!InputOverrun()) CheckTableSwitchAtEnd();
  FlushWindow();
}

void UnpackEntry(unsigned char* window, bool solid) { RunEntry(window, solid, RunFastSteps); }
