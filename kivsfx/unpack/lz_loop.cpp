// The LZ loop: the fast loop's steps under an LZ table set.
#include <cstring>

#include "unpack/fast_loop.h"

namespace {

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

// Before a match: a distance beyond write_pos (or 0) may read what the
// decoder has not written since the reset.  Rare, and out of line.
[[gnu::noinline]] void ZeroBeforeMatch(const FastCursor& c, std::uint32_t at, std::int32_t now_left,
                                       std::uint32_t distance) {
  UpdateWindowFill(c, now_left);
  ZeroUnwrittenWindow(at, distance);
}
inline void BeforeMatch(const FastCursor& c, std::uint32_t at, std::int32_t now_left, std::uint32_t distance) {
  if (distance - 1 >= at && !unpack_state.window_zeroed) [[unlikely]]
    ZeroBeforeMatch(c, at, now_left, distance);
}

}  // namespace

bool RunLzSteps(FastCursor& c, std::uint32_t steps) {
  UnpackState& us = unpack_state;
  unsigned char* const window = output_window.buffer;
  const unsigned char* const data = bit_input.data;
  BitBuffer bits = c.bits;
  std::uint32_t at = c.write_pos;
  std::int32_t to_go = c.left;
  auto before_match = [&](std::uint32_t distance) { BeforeMatch(c, at, to_go, distance); };

  // One step on the bits filled before it.
  auto lz_step = [&]() -> bool {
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
      before_match(distance);
      at = CopyMatchFast(window, at, distance, length);
      to_go -= static_cast<std::int32_t>(length);
    } else if (s == MainTableSwitch) {
      return true;
    } else if (s == RepeatLastMatch) {
      std::uint32_t length = us.history.last_match_length;
      before_match(us.history.last_match_distance);
      at = CopyMatchFast(window, at, us.history.last_match_distance, length);
      to_go -= static_cast<std::int32_t>(length);
    } else if (s < FirstShortDistance) {
      std::uint32_t distance = RecentDistance(us.history, s - FirstRecentDistance);
      FillBitsWithinStep(bits, data, RepeatCodeBits);
      unsigned r = DecodeFast(bits, us.repeat_quick, us.repeat_table);
      std::uint32_t length = length_base[r] + MinRepeatMatchLength + TakeBits(bits, length_extra[r]);
      length += RepeatBonus(distance);
      before_match(distance);
      at = CopyMatchFast(window, at, distance, length);
      to_go -= static_cast<std::int32_t>(length);
    } else {
      unsigned slot = s - FirstShortDistance;
      std::uint32_t distance = short_dist_base[slot] + 1 + TakeBits(bits, short_dist_extra[slot]);
      before_match(distance);
      at = CopyMatchFast(window, at, distance, ShortMatchLength);
      to_go -= static_cast<std::int32_t>(ShortMatchLength);
    }
    return false;
  };

  bool table_switch = false;
  do {
    at &= WindowMask;
    FillBits(bits, data);
    if (lz_step()) {
      table_switch = true;
      break;
    }
  } while (--steps != 0 && to_go >= 0);
  c.bits = bits;
  c.write_pos = at;
  c.left = to_go;
  return table_switch;
}
