// The entry cipher.
//
// Key words change after every block: the enciphered form of the block is
// folded into them through the CRC-32 table, so the blocks of an entry form a
// stream that is deciphered in order, each block once.
#include "crypt/cipher.h"

#include <cstring>

#include "checksum/crc32.h"
#include "crypt/constants.h"
#include "runtime/run_state.h"
#include "platform/little_endian.h"

CipherState cipher_state;

static std::uint32_t RotateLeft(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static std::uint32_t Substitute(std::uint32_t x) {
  const std::uint8_t* s = cipher_state.subst_table;
  return s[x & 0xFF] | s[(x >> 8) & 0xFF] << 8 | s[(x >> 16) & 0xFF] << 16 | static_cast<std::uint32_t>(s[x >> 24]) << 24;
}

// Once an entry, and then a few milliseconds at most: built for size.
[[gnu::cold]] void InitCipher(const char* password) {
  CipherState& c = cipher_state;
  // The state is the password in another form: it is wiped with it.
  run_state.password_derived = &cipher_state;
  run_state.password_derived_size = sizeof cipher_state;
  std::memcpy(c.key_words, initial_key_words, sizeof c.key_words);
  std::memcpy(c.subst_table, initial_subst_table, sizeof c.subst_table);
  // The password and the terminating zero bytes that fill its last block.
  std::uint8_t p[256] = {};
  std::size_t length = std::strlen(password);
  if (length > 127) length = 127;
  std::memcpy(p, password, length);

  for (unsigned j = 0; j < 256; j++) {
    for (std::size_t i = 0; i < length; i += 2) {
      unsigned stop = crc_table[(p[i + 1] + j) & 0xFF] & 0xFF;
      unsigned pos = crc_table[(p[i] - j) & 0xFF] & 0xFF;
      for (unsigned step = 1; pos != stop; pos = (pos + 1) & 0xFF, step++) {
        std::uint8_t& a = c.subst_table[pos];
        std::uint8_t& b = c.subst_table[(pos + i + step) & 0xFF];
        std::uint8_t t = a;
        a = b;
        b = t;
      }
    }
  }
  for (std::size_t offset = 0; offset < length; offset += CipherBlockSize) EncipherBlock(p + offset);
  WipeBytes(p, sizeof p);
}

// The 32 rounds, forwards to encipher and backwards to decipher.
static void CryptBlock(std::uint8_t* block, bool encipher) {
  const std::uint32_t* k = cipher_state.key_words;
  std::uint32_t a = GetLe32(block) ^ k[0], b = GetLe32(block + 4) ^ k[1];
  std::uint32_t c = GetLe32(block + 8) ^ k[2], d = GetLe32(block + 12) ^ k[3];
  for (int i = 0; i < 32; i++) {
    std::uint32_t key = k[(encipher ? i : 31 - i) & 3];
    // The key word joins T by xor after the addition, and U by addition after the xor.
    std::uint32_t t = Substitute((RotateLeft(d, 11) + c) ^ key) ^ a;
    std::uint32_t u = Substitute((RotateLeft(c, 17) ^ d) + key) ^ b;
    a = c;
    b = d;
    c = t;
    d = u;
  }
  PutLe32(block, c ^ k[0]);
  PutLe32(block + 4, d ^ k[1]);
  PutLe32(block + 8, a ^ k[2]);
  PutLe32(block + 12, b ^ k[3]);
}

void EncipherBlock(std::uint8_t* block) {
  CryptBlock(block, true);
  MixKeys(block);
}

void DecipherBlock(std::uint8_t* block) {
  std::uint8_t enciphered[CipherBlockSize];
  std::memcpy(enciphered, block, CipherBlockSize);
  CryptBlock(block, false);
  MixKeys(enciphered);
}

void MixKeys(const std::uint8_t* block) {
  for (unsigned m = 0; m < CipherBlockSize; m += 4)
    for (int j = 0; j < 4; j++) cipher_state.key_words[j] ^= crc_table[block[m + j]];
}
