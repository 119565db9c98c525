// Round trips through the real decoder: a packed stream goes through a
// temporary file and the data path into UnpackEntry, as an entry's packed
// bytes would, and the unpacked bytes come back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace roundtrip {

// Decodes stream as one entry of size bytes.  The decoder state carries over
// from the previous call, as along an archive; solid says whether the entry
// continues it.
std::vector<std::uint8_t> DecodeEntry(const std::vector<std::uint8_t>& stream, std::size_t size, bool solid);
// Decodes with the plain loop instead of the fast one (benchmarks compare them).
void UseReferenceDecoder(bool reference);

// Test data.
std::vector<std::uint8_t> TextData(std::size_t size, std::uint32_t seed);
std::vector<std::uint8_t> RandomData(std::size_t size, std::uint32_t seed);
std::vector<std::uint8_t> RunsData(std::size_t size, std::uint32_t seed);
// A sum of sines with a little noise: bits 8 or 16, channels 1 or 2,
// interleaved little-endian samples.
std::vector<std::uint8_t> PcmData(std::size_t frames, int bits, int channels, std::uint32_t seed);
// Something like an executable: tables of addresses, code-like byte patterns, strings.
std::vector<std::uint8_t> BinaryData(std::size_t size, std::uint32_t seed);

}  // namespace roundtrip
