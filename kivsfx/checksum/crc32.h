// CRC-32 of IEEE 802.3 (reflected polynomial 0xEDB88320).
//
// A running CRC starts at CrcStart; a data checksum is the complement of the
// running value, a header or comment checksum the low 16 bits of it.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr std::uint32_t CrcStart = 0xFFFFFFFF;
extern std::uint32_t crc_table[256];

void BuildCrcTable();
std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count);

// Whether a running CRC gives the stored 16-bit checksum of a header or comment.
// The fuzzers' own build takes every one as right, so that mutated headers and
// comments reach the code behind the check; the programs refuse that build
// (startup/main.cpp, kivpack's command_line/main.cpp).
inline bool Crc16Matches(std::uint32_t running, std::uint16_t stored) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  (void)running;
  (void)stored;
  return true;
#else
  return static_cast<std::uint16_t>(~running) == stored;
#endif
}
