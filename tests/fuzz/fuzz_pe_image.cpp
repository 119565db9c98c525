// The certificate table's place in a PE header (platform/pe_image.h), on any
// bytes: the rule reads nothing outside the image it is given (the sanitizers
// watch), finds a table only where one ends the file, and agrees with a plain
// reading of the header written apart from it, field by field.
//
//   the input     the file's first bytes; the rule sees all of them, and
//                 the first 1024 (what kivpack reads) when there are more
//   file size     the input's size, and the input's size plus the last
//                 input byte times 4096: a table may end beyond the bytes
//                 read, in the rest of the file
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_harness.h"
#include "platform/pe_image.h"

namespace {

std::uint32_t Le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; i--) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// The header read field by field, every offset checked in 64 bits.
std::uint32_t PlainReading(const std::vector<std::uint8_t>& b, std::uint64_t file_size) {
  const std::uint64_t n = b.size();
  if (n < 64 || b[0] != 'M' || b[1] != 'Z') return 0;
  const std::uint64_t pe = Le(b, 60, 4);
  if (pe + 26 > n || std::memcmp(b.data() + pe, "PE\0\0", 4) != 0) return 0;
  const std::uint32_t magic = Le(b, pe + 24, 2);
  if (magic != 0x10B && magic != 0x20B) return 0;
  // The data directory follows 96 bytes of a PE32 optional header, 112 of a
  // PE32+ one; its count of entries just before it; security is the fifth.
  const std::uint64_t directory = pe + 24 + (magic == 0x10B ? 96 : 112);
  if (directory + 5 * 8 > n) return 0;
  const std::uint32_t count = Le(b, directory - 4, 4), start = Le(b, directory + 32, 4),
                      size = Le(b, directory + 36, 4);
  if (count < 5 || start == 0 || size == 0 || std::uint64_t{start} + size != file_size) return 0;
  return start;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kivfuzz::Require;
  // Inputs are far below 4 GiB: both sizes fit the rule's 32 bits.
  const auto whole = static_cast<std::uint32_t>(size);
  const std::uint32_t longer = whole + (size > 0 ? std::uint32_t{data[size - 1]} * 4096 : 0);
  for (std::size_t length : {size, size < 1024 ? size : std::size_t{1024}}) {
    // A copy of exactly length bytes, so that a read past them is caught.
    const std::vector<std::uint8_t> image(data, data + length);
    for (std::uint32_t file_size : {whole, longer}) {
      const std::uint32_t start = CertificateTableStart(image.data(), image.size(), file_size);
      Require(start == PlainReading(image, file_size), "the rule agrees with the plain reading");
      Require(start == 0 || start < file_size, "a table begins inside the file");
    }
  }
  return 0;
}
