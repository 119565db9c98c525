// The input of the decoder targets (fuzz_unpack, fuzz_decoder_differential):
// a chain of one to four entries decoded one after the other, as the entries
// of an archive are, solid ones continuing the state of the one before.
//
//   byte 0      bits 0-1: entries in the chain, less one
//               bits 2-5: solid flag of entries 0 to 3
//               bit 6:    the packed data is enciphered (password "fuzz")
//               bit 7:    the decoder's buffers start with the bytes of the
//                         seed's generator instead of zeros (their contents
//                         are undefined until the first fill)
//   bytes 1-4   seed (little-endian)
//   per entry   4 bytes: unpacked size (little-endian); a value of 2^31 or
//               more is kept as it is (the decoder runs no step), others are
//               taken modulo MaxUnpackedSize + 1
//               2 bytes: packed size (little-endian); the last entry takes
//               whatever is left
//   the rest    the packed bytes of the entries, one after the other
#pragma once
#include <cstddef>
#include <cstdint>

#include "checksum/crc32.h"
#include "archive/reader.h"
#include "crypt/cipher.h"
#include "fuzz_harness.h"
#include "unpack/entry_stream.h"

namespace kivfuzz {

constexpr std::uint32_t MaxUnpackedSize = 4u << 20;
constexpr int MaxChainEntries = 4;
constexpr char ChainPassword[] = "fuzz";

struct ChainEntry {
  std::int32_t unpacked_size;
  bool solid;
  std::uint32_t packed_offset;  // in the packed bytes
  std::uint32_t packed_size;
};

struct Chain {
  int count;
  bool encrypted;
  bool seeded;
  std::uint32_t seed;
  ChainEntry entries[MaxChainEntries];
  const std::uint8_t* packed;
  std::uint32_t packed_total;
};

// False when the input is too short for its own header.
inline bool ParseChain(const std::uint8_t* data, std::size_t size, Chain& chain) {
  if (size < 5) return false;
  chain.count = (data[0] & 3) + 1;
  chain.encrypted = (data[0] & 0x40) != 0;
  chain.seeded = (data[0] & 0x80) != 0;
  chain.seed = Le32(data + 1);
  std::size_t header = 5 + 6 * static_cast<std::size_t>(chain.count);
  if (size < header) return false;
  chain.packed = data + header;
  chain.packed_total = static_cast<std::uint32_t>(size - header);
  std::uint32_t offset = 0;
  for (int i = 0; i < chain.count; i++) {
    const std::uint8_t* p = data + 5 + 6 * i;
    ChainEntry& e = chain.entries[i];
    std::uint32_t unpacked = Le32(p);
    if (unpacked < 0x80000000u) unpacked %= MaxUnpackedSize + 1;
    e.unpacked_size = static_cast<std::int32_t>(unpacked);
    e.solid = (data[0] >> (2 + i) & 1) != 0;
    std::uint32_t left = chain.packed_total - offset;
    std::uint32_t wanted = i + 1 == chain.count ? left : Le16(p + 4);
    e.packed_offset = offset;
    e.packed_size = wanted < left ? wanted : left;
    offset += e.packed_size;
  }
  return true;
}

// The generator of the seeded buffers: xorshift32, never zero.
inline void FillFromSeed(std::uint32_t seed, unsigned char* bytes, std::size_t count) {
  std::uint32_t x = seed | 1;
  for (std::size_t i = 0; i < count; i++) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<unsigned char>(x >> 24);
  }
}

// Opens the entry stream of entry i as the extract command does before it
// unpacks an entry, with the entry's packed bytes read from input (a file that
// holds the chain's packed bytes), and positions input at them.
inline void StartEntry(const Chain& chain, int i, FileHandle input, FileHandle output, OutputMode mode) {
  const ChainEntry& e = chain.entries[i];
  archive_state.archive_file = input;
  archive_state.entry.head_flags = 0;
  FileSeek(input, static_cast<std::int32_t>(e.packed_offset), SeekBegin);
  OpenEntryStream({.archive_in = input,
                   .packed_size = e.packed_size,
                   .unpacked_size = e.unpacked_size,
                   .more_volumes = 0,
                   .next_volume = nullptr,
                   .output_mode = mode,
                   .file_out = output,
                   .discard = false,
                   .cipher_version = chain.encrypted ? SupportedVersion : 0,
                   .password = ChainPassword});
}

// Bytes handed to the output by an entry of expected size size that ended
// with unpacked_left at left (size and left as the decoder holds them).
inline std::int64_t ProducedBytes(std::int32_t size, std::int32_t left) {
  if (size < 0) return static_cast<std::int64_t>(size) - left;
  return static_cast<std::int64_t>(size) - 1 - left;
}

// The most an entry may produce: a step consumes at least one bit and makes
// at most the longest match, 260 bytes, and decoding stops once the input
// has run past the packed bytes; nor does it go on once the expected size is
// reached, beyond the rest of a last match.
inline std::int64_t ProducedLimit(std::int32_t size, std::uint32_t packed_size) {
  if (size < 0) return 0;
  std::int64_t by_input = 260 * (8 * static_cast<std::int64_t>(packed_size) + 1);
  std::int64_t by_size = static_cast<std::int64_t>(size) + 259;
  return by_input < by_size ? by_input : by_size;
}

}  // namespace kivfuzz
