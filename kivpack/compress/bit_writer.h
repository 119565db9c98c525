// The bit output of the 2.0 compressor.
//
// Bits go out most significant first, the order in which the decoder's
// PeekBits16 takes them: the first bit written is the top bit of the first
// byte.  The last byte is padded with zero bits.
#pragma once
#include <cstdint>
#include <vector>

struct BitWriter {
  std::vector<std::uint8_t> bytes;  // whole bytes written so far
  std::uint64_t pending = 0;        // the low pending_bits bits wait to become bytes
  int pending_bits = 0;             // 0 to 7 between calls
};

// Appends the count low bits of value, count from 0 to 32.  Precondition:
// value < 2^count.
inline void WriteBits(BitWriter& writer, std::uint32_t value, int count) {
  writer.pending = (writer.pending << count) | value;
  writer.pending_bits += count;
  while (writer.pending_bits >= 8) {
    writer.pending_bits -= 8;
    writer.bytes.push_back(static_cast<std::uint8_t>(writer.pending >> writer.pending_bits));
  }
}

// Number of bits written so far, the pending ones included.
inline std::uint64_t BitsWritten(const BitWriter& writer) {
  return writer.bytes.size() * 8ull + static_cast<unsigned>(writer.pending_bits);
}

// Pads the last byte with zero bits; the stream then ends at a byte boundary.
void FlushBits(BitWriter& writer);
