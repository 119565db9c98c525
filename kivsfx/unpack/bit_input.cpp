// The decoder's bit input: its buffer, its refill and its plain reads.
#include "unpack/bit_input.h"

#include "platform/files.h"
#include "unpack/entry_stream.h"  // ReadPackedData

BitInput bit_input;

bool AllocateBitInput() {
  bit_input.data = static_cast<unsigned char*>(AllocateMemory(InputBufferSize));
  return bit_input.data != nullptr;
}

void RefillInput(bool first) {
  BitInput& in = bit_input;
  if (first) {
    int r = ReadPackedData(in.data, InputBufferSize);
    in.valid_bytes = r < 0 ? 0 : static_cast<std::uint32_t>(r);
    in.byte_pos = 0;
    in.stream_base = 0;
    in.stream_end = in.valid_bytes;
    return;
  }
  constexpr unsigned keep_from = InputBufferSize - RefillCarry;
  std::memcpy(in.data, in.data + keep_from, RefillCarry);
  in.byte_pos %= RefillCarry;
  in.stream_base += keep_from;
  int r = ReadPackedData(in.data + RefillCarry, keep_from);
  std::uint32_t got = r > 0 ? static_cast<std::uint32_t>(r) : 0;
  // valid_bytes counts the meaningful bytes at the start of data: those of the
  // carried 32 that were valid, and what this refill brought.  After a refill
  // that brings nothing, the bytes beyond the carried ones are stale.
  std::uint32_t carried = in.valid_bytes > keep_from ? in.valid_bytes - keep_from : 0;
  in.valid_bytes = carried + got;
  in.stream_end += got;
}

unsigned PeekBits16() {
  const unsigned char* p = bit_input.data + bit_input.byte_pos;
  std::uint32_t three = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
  return (three >> (8 - bit_input.bit_pos)) & 0xFFFF;
}

void SkipBits(unsigned n) {
  unsigned bits = bit_input.bit_pos + n;
  bit_input.byte_pos += bits >> 3;
  bit_input.bit_pos = bits & 7;
}

unsigned ReadBits(unsigned n) {
  if (n == 0) return 0;
  unsigned value = PeekBits16() >> (16 - n);
  SkipBits(n);
  return value;
}
