// The entry cipher: a stream of 16-byte blocks keyed by the password.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "archive/crc32.h"
#include "crypt/cipher.h"

namespace {

// Runs the block cipher through the global cipher_state, which InitCipher sets up from a password
// and the block functions then read and change. State carries over from one call to the next, so
// each test calls InitCipher first and copies the state out wherever two moments must be compared.
// The fixture builds the CRC table before any password is set.
class Cipher : public ::testing::Test {
 protected:
  void SetUp() override { BuildCrcTable(); }
};

TEST_F(Cipher, DecipherUndoesEncipherAndBothLeaveTheSameKeys) {
  std::mt19937 random(7);
  for (const char* password : {"a", "mot de passe", "0123456789abcdef", "0123456789abcdefg", "\xE9t\xE9"}) {
    std::uint8_t block[16], original[16];
    for (auto& b : original) b = static_cast<std::uint8_t>(random());
    std::memcpy(block, original, 16);
    InitCipher(password);
    // Saved because deciphering must begin from the key words that enciphering began from, not
    // from those it leaves behind.
    CipherState start = cipher_state;
    EncipherBlock(block);
    CipherState after_encipher = cipher_state;
    EXPECT_NE(std::memcmp(block, original, 16), 0);
    cipher_state = start;
    DecipherBlock(block);
    EXPECT_EQ(std::memcmp(block, original, 16), 0) << password;
    EXPECT_EQ(std::memcmp(cipher_state.key_words, after_encipher.key_words, 16), 0) << password;
  }
}

TEST_F(Cipher, SubstitutionStaysAPermutation) {
  for (const char* password : {"x", "abcdefghijklmnopqrstuvwxyz0123456789", "\xFF\x01"}) {
    InitCipher(password);
    // In a table of 256 entries, a value held twice would leave another missing, so finding every
    // value also rules out duplicates.
    bool seen[256] = {};
    for (std::uint8_t v : cipher_state.subst_table) seen[v] = true;
    for (bool s : seen) ASSERT_TRUE(s) << password;
  }
}

TEST_F(Cipher, SameStartForEveryEntry) {
  InitCipher("pass");
  CipherState first = cipher_state;
  // The other thirteen bytes are zero. Deciphering between the two InitCipher calls shows that the
  // second keeps nothing of the first entry.
  std::uint8_t block[16] = {1, 2, 3};
  DecipherBlock(block);
  InitCipher("pass");
  EXPECT_EQ(std::memcmp(&first, &cipher_state, sizeof first), 0);
}

TEST_F(Cipher, BlockOfEqualBytesLeavesTheKeyWords) {
  InitCipher("pass");
  std::uint32_t keys[4];
  std::memcpy(keys, cipher_state.key_words, sizeof keys);
  std::uint8_t block[16];
  std::memset(block, 0x5A, 16);
  MixKeys(block);
  EXPECT_EQ(std::memcmp(keys, cipher_state.key_words, sizeof keys), 0);
}

TEST_F(Cipher, PasswordLengthDecidesTheBlocksEnciphered) {
  // 16 bytes encipher one block and 17 two: the key words differ accordingly,
  // and a password and itself with trailing zero bytes cannot be told apart.
  InitCipher("0123456789abcdef");
  CipherState sixteen = cipher_state;
  InitCipher("0123456789abcdefX");
  EXPECT_NE(std::memcmp(sixteen.key_words, cipher_state.key_words, 16), 0);
}

}  // namespace
