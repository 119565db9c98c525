#include "checksum/crc32.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define KIV_CRC_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#endif

std::uint32_t crc_table[256];

// Slicing tables for the bulk of the data: crc_slices[k][b] is the CRC step of
// byte b followed by k zero bytes, so eight bytes fold in with eight lookups.
static std::uint32_t crc_slices[8][256];

static std::uint32_t Crc32Slices(std::uint32_t crc, const unsigned char* p, std::size_t count) {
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

#if KIV_CRC_CLMUL
// Processors with a carry-less multiply fold 64 bytes a step: four 128-bit
// lanes, each multiplied by the constants that carry it 512 bits on, modulo
// the polynomial (bit-reflected, as the CRC is), and added to the next 64
// bytes; then the lanes fold into one, and a Barrett reduction leaves the
// 32-bit remainder.  (Macros rather than helpers: a helper that returns a
// vector would change the calling convention of 32-bit builds without SSE.)
#define KIV_LOAD(at) _mm_loadu_si128(reinterpret_cast<const __m128i*>(at))
#define KIV_FOLD(lane, constant, next)                                                                          \
  _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, constant, 0x00), _mm_clmulepi64_si128(lane, constant, 0x11)), \
                next)

// count is a multiple of 16, at least 64.
[[gnu::target("pclmul,sse2")]] static std::uint32_t Crc32Folded(std::uint32_t crc, const unsigned char* p,
                                                                std::size_t count) {
  const __m128i fold_by_4 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
  const __m128i fold_by_1 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
  const __m128i fold_to_32 = _mm_set_epi64x(0, 0x163cd6124);
  const __m128i barrett = _mm_set_epi64x(0x1f7011641, 0x1db710641);  // u', P'
  const __m128i low_32 = _mm_set_epi32(0, 0, 0, -1);
  __m128i x0 = _mm_xor_si128(KIV_LOAD(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = KIV_LOAD(p + 16), x2 = KIV_LOAD(p + 32), x3 = KIV_LOAD(p + 48);
  for (p += 64, count -= 64; count >= 64; p += 64, count -= 64) {
    x0 = KIV_FOLD(x0, fold_by_4, KIV_LOAD(p));
    x1 = KIV_FOLD(x1, fold_by_4, KIV_LOAD(p + 16));
    x2 = KIV_FOLD(x2, fold_by_4, KIV_LOAD(p + 32));
    x3 = KIV_FOLD(x3, fold_by_4, KIV_LOAD(p + 48));
  }
  x0 = KIV_FOLD(x0, fold_by_1, x1);
  x0 = KIV_FOLD(x0, fold_by_1, x2);
  x0 = KIV_FOLD(x0, fold_by_1, x3);
  for (; count >= 16; p += 16, count -= 16) x0 = KIV_FOLD(x0, fold_by_1, KIV_LOAD(p));
  // 128 bits to 64, then to 32 (each fold appends 32 zero bits)...
  x0 = _mm_xor_si128(_mm_clmulepi64_si128(x0, fold_by_1, 0x10), _mm_srli_si128(x0, 8));
  x0 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low_32), fold_to_32, 0x00), _mm_srli_si128(x0, 4));
  // ...and the remainder of the last 64 bits by Barrett's reduction.
  __m128i q = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x0, low_32), barrett, 0x10), low_32);
  x0 = _mm_xor_si128(x0, _mm_clmulepi64_si128(q, barrett, 0x00));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x0, 4)));
}
#undef KIV_FOLD
#undef KIV_LOAD

static bool has_clmul;

// cpuid leaf 1 says whether the processor multiplies without carries (ECX bit
// 1) and has SSE2 (EDX bit 26); the compiler's own feature probe would cost
// more code than the folding itself.
[[gnu::cold]] static void ChooseCrcMethod() {
  unsigned a, b, c, d;
  has_clmul = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) != 0 && (d & bit_SSE2) != 0;
}
#else
static constexpr bool has_clmul = false;
static void ChooseCrcMethod() {}
#endif

std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
#if KIV_CRC_CLMUL
  if (has_clmul && count >= 64) {
    std::size_t folded = count & ~static_cast<std::size_t>(15);
    crc = Crc32Folded(crc, p, folded);
    p += folded;
    count -= folded;
  }
#endif
  return Crc32Slices(crc, p, count);
}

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
  ChooseCrcMethod();
}
