// The slot tables of the 2.0 format, shared by the decoder and the compressor.
#pragma once
#include <cstdint>

// Each slot stands for base to base + 2^extra - 1, the extra bits following
// the slot's code.
inline constexpr std::uint8_t length_base[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,   10,  12,  14,  16,  20,
                                                 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::uint8_t length_extra[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                  2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr std::uint32_t dist_base[48] = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr std::uint8_t dist_extra[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                7,  7,  8,  8,  9,  9,  10, 10, 11, 11, 12, 12, 13, 13, 14, 14,
                                                15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
inline constexpr std::uint8_t short_dist_base[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr std::uint8_t short_dist_extra[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Every base follows the one before by the values its extra bits cover, so
// each table covers one range without gap or overlap, from 0 to its end.
template <typename Base, typename Extra, unsigned N>
constexpr std::uint32_t SlotRangeEnd(const Base (&base)[N], const Extra (&extra)[N]) {
  for (unsigned i = 1; i < N; i++)
    if (base[i] != base[i - 1] + (1u << extra[i - 1])) return 0;
  return base[0] == 0 ? base[N - 1] + (1u << extra[N - 1]) : 0;
}
static_assert(SlotRangeEnd(length_base, length_extra) == 256, "length values 0 to 255");
static_assert(SlotRangeEnd(short_dist_base, short_dist_extra) == 256, "short distances 1 to 256");
static_assert(SlotRangeEnd(dist_base, dist_extra) == 1u << 20, "distances 1 to 2^20");
