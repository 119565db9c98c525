// The entry cipher: for any password of 1 to 127 bytes and any data,
// enciphering block by block and then deciphering block by block from the
// same starting state gives back every block, and both directions leave the
// same key words (both fold in the enciphered form of each block).  The
// password's shuffle leaves the substitution table a permutation.
//
//   byte 0        the password's length, less one, modulo 127
//   next bytes    the password (a zero byte stands for 0xA5: the password
//                 is a zero-terminated string)
//   the rest      the data, at most MaxDataSize bytes; a last partial block
//                 is filled up with zeros
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "crypt/cipher.h"
#include "fuzz_harness.h"

namespace {
constexpr std::size_t MaxPasswordSize = 127;
constexpr std::size_t MaxDataSize = 4096;
constexpr std::size_t BlockSize = CipherBlockSize;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivfuzz::InitProcess(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using kivfuzz::Require;
  if (size < 2) return 0;
  std::size_t length = data[0] % MaxPasswordSize + 1;
  if (length > size - 1) length = size - 1;
  char password[MaxPasswordSize + 1] = {};
  for (std::size_t i = 0; i < length; i++) password[i] = static_cast<char>(data[1 + i] == 0 ? 0xA5 : data[1 + i]);
  const std::uint8_t* rest = data + 1 + length;
  std::size_t rest_size = size - 1 - length;
  if (rest_size > MaxDataSize) rest_size = MaxDataSize;
  std::vector<std::uint8_t> plain((rest_size + BlockSize - 1) / BlockSize * BlockSize, 0);
  if (rest_size > 0) std::memcpy(plain.data(), rest, rest_size);

  InitCipher(password);
  const CipherState start = cipher_state;
  bool seen[256] = {};
  for (std::uint8_t b : start.subst_table) seen[b] = true;
  for (bool s : seen) Require(s, "the substitution table is a permutation");

  std::vector<std::uint8_t> blocks = plain;
  for (std::size_t offset = 0; offset < blocks.size(); offset += BlockSize) EncipherBlock(blocks.data() + offset);
  const CipherState enciphered = cipher_state;

  cipher_state = start;
  for (std::size_t offset = 0; offset < blocks.size(); offset += BlockSize) DecipherBlock(blocks.data() + offset);
  Require(blocks == plain, "every block deciphers to what was enciphered");
  Require(std::memcmp(cipher_state.key_words, enciphered.key_words, sizeof enciphered.key_words) == 0,
          "both directions leave the same key words");
  Require(std::memcmp(cipher_state.subst_table, start.subst_table, sizeof start.subst_table) == 0 &&
              std::memcmp(enciphered.subst_table, start.subst_table, sizeof start.subst_table) == 0,
          "the substitution table stays as the password left it");
  return 0;
}
