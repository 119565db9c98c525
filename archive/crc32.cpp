#include "archive/crc32.h"

std::uint32_t crc_table[256];

// Slicing tables for the bulk of the data: crc_slices[k][b] is the CRC step of
// byte b followed by k zero bytes, so eight bytes fold in with eight lookups.
static std::uint32_t crc_slices[8][256];

// Once a run: built for size, like the rest of the start-up.
[[gnu::cold]] void BuildCrcTable() {
  for (std::uint32_t i = 0; i < 256; i++) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crc_table[i] = c;
  }
  for (int i = 0; i < 256; i++) {
    crc_slices[0][i] = crc_table[i];
    for (int k = 1; k < 8; k++) {
      std::uint32_t c = crc_slices[k - 1][i];
      crc_slices[k][i] = crc_table[c & 0xFF] ^ (c >> 8);
    }
  }
}

std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (count >= 8) {
    std::uint32_t lo = crc ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    std::uint32_t hi = p[4] | p[5] << 8 | p[6] << 16 | static_cast<std::uint32_t>(p[7]) << 24;
    crc = crc_slices[7][lo & 0xFF] ^ crc_slices[6][(lo >> 8) & 0xFF] ^ crc_slices[5][(lo >> 16) & 0xFF] ^
          crc_slices[4][lo >> 24] ^ crc_slices[3][hi & 0xFF] ^ crc_slices[2][(hi >> 8) & 0xFF] ^
          crc_slices[1][(hi >> 16) & 0xFF] ^ crc_slices[0][hi >> 24];
    p += 8;
    count -= 8;
  }
  while (count--) crc = crc_table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return crc;
}
