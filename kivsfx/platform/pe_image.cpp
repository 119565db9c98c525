// The certificate table's place in a PE header, for the packer reading any
// program file and for the Windows module reading its own image.
#include "platform/pe_image.h"

#include <bit>
#include <cstring>

#include "platform/little_endian.h"

// A little-endian host reads the word as it lies, a single load on x86;
// others put it together from its bytes.
static std::uint32_t Word(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  } else {
    return GetLe32(p);
  }
}

std::uint32_t CertificateTableStart(const unsigned char* image, std::size_t length, std::uint32_t file_size) {
  // The DOS header ends with the PE header's offset; the PE signature and
  // the 20-byte file header come before the optional header, whose magic word
  // tells a PE32 program (0x10B) from a PE32+ one (0x20B).
  if (length < 64 || !IsWindowsProgram(image, length)) return 0;
  std::size_t pe = Word(image + 60);
  if (pe > length - 26 || Word(image + pe) != 0x4550) return 0;  // "PE\0\0"
  std::size_t optional = pe + 24;
  unsigned magic = GetLe16(image + optional), kind = magic >> 8;
  if ((magic & 0xFF) != 0x0B || kind - 1 > 1) return 0;
  // The security entry, the fifth of the data directory (the table's file
  // offset, then its size), lies 128 bytes into a PE32 optional header and 144
  // into a PE32+ one; the count of the directory's entries 36 bytes before
  // it.  No offset can wrap: pe is at most length - 26.
  std::size_t entry = optional + 112 + 16 * kind;
  if (entry > length - 8) return 0;
  std::uint32_t count = Word(image + entry - 36), start = Word(image + entry), size = Word(image + entry + 4);
  // The table must end the file: one that a stray or forged entry places
  // anywhere else cuts nothing off.  A table at offset 0 would be no archive's
  // end either; 0 says "none" all the same.
  if (count < 5 || start >= file_size || file_size - start != size) return 0;
  return start;
}
