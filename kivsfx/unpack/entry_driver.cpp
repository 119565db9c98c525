// The entry driver: an entry from its reset and first table set to its end,
// and the fast loop's runs of steps between, with the refills, flushes and
// table sets that come between the runs.
#include <cstring>

#include "unpack/decoder.h"
#include "unpack/entry_stream.h"
#include "unpack/fast_loop.h"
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

// Hands the position back to bit_input, runs a step of the plain decoder's,
// and takes the position up again; returns the new OverrunBits.  Rare (a
// refill, a flush, a table set), and kept out of line: the loop's code stays
// small.  noclone keeps GCC from making a copy per caller; clang knows no
// such attribute and makes no such copies.
#if __has_cpp_attribute(gnu::noclone)
[[gnu::noinline, gnu::noclone]]
#else
[[gnu::noinline]]
#endif
std::int64_t CallOut(FastCursor& c, void (*step)()) {
  output_window.write_pos = c.write_pos;
  unpack_io.unpacked_left = c.left;
  StoreBitBuffer(c.bits);
  step();
  LoadBitBuffer(c.bits);
  c.write_pos = output_window.write_pos;
  return OverrunBits();
}

void RefillNext() { RefillInput(false); }

// The decoding steps of one entry, as the reference decoder runs them, until
// unpacked_left goes below 0 or the input runs past the packed data.
void RunFastSteps() {
  UnpackState& us = unpack_state;
  FastCursor c = {};
  StartAudioTerms();
  c.write_pos = output_window.write_pos;
  c.left = unpack_io.unpacked_left;
  LoadBitBuffer(c.bits);
  std::int64_t overrun_bits = OverrunBits();
  c.left_at_start = c.left;
  c.fill_at_start = us.window_fill;
  auto call_out = [&](void (*step)()) { overrun_bits = CallOut(c, step); };
  constexpr std::uint32_t refill_after = StepRefillLimit * 8 + 7;

  while (c.left >= 0) {
    c.write_pos &= WindowMask;
    if (ConsumedBits(c.bits) > refill_after) [[unlikely]]
      call_out(RefillNext);
    std::uint32_t wp = c.write_pos;
    std::uint32_t flush_pos = output_window.flush_pos;
    if (((flush_pos - wp) & WindowMask) < FlushRoom && flush_pos != wp) [[unlikely]]
      call_out(FlushWindow);

    // The plain loop checks before every step whether the input needs a
    // refill or the window a flush, and after it whether the input ran past
    // the packed data.  A step consumes at most StepBits bits and writes at
    // most MaxMatchLength bytes, so from here none of the three can happen for
    // `steps` steps: they run without the checks, and the checks come back
    // after them, at the same positions as in the plain loop.
    wp = c.write_pos;
    std::uint32_t consumed = ConsumedBits(c.bits);
    flush_pos = output_window.flush_pos;
    std::uint32_t room = flush_pos == wp ? WindowSize : (flush_pos - wp) & WindowMask;
    std::uint32_t steps = (refill_after - consumed) / StepBits + 1;
    std::uint32_t by_room = (room - FlushRoom) / MaxMatchLength + 1;
    if (by_room < steps) steps = by_room;
    std::int64_t to_overrun = overrun_bits - consumed;
    if (to_overrun < static_cast<std::int64_t>(steps) * StepBits)
      steps = to_overrun < StepBits ? 1 : static_cast<std::uint32_t>(to_overrun) / StepBits;

    if (us.audio_mode ? RunAudioSteps(c, steps) : RunLzSteps(c, steps)) {
      SettleAudioTerms();
      call_out(ReadCodeTables);
    }
    if (static_cast<std::int64_t>(ConsumedBits(c.bits)) > overrun_bits) break;
  }
  SettleAudioTerms();
  UpdateWindowFill(c, c.left);
  output_window.write_pos = c.write_pos;
  unpack_io.unpacked_left = c.left;
  StoreBitBuffer(c.bits);
}

}  // namespace

void RunEntry(bool solid, void (*run_steps)()) {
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

void UnpackEntry(bool solid) { RunEntry(solid, RunFastSteps); }
