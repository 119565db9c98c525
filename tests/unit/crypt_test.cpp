// The entry cipher: a stream of 16-byte blocks keyed by the password.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "checksum/crc32.h"
#include "crypt/cipher.h"
#include "support/json.h"
#include "support/known_answers.h"
#include "support/process.h"

namespace {

// Checks the cipher against itself and against known vectors. InitCipher sets the global
// cipher_state from a password, and each block enciphered or deciphered then changes it, so blocks
// must be handled in order. Tests that go both ways save the state after InitCipher and put it
// back before deciphering. The CRC table is built before each test.
class Cipher : public ::testing::Test {
 protected:
  void SetUp() override { BuildCrcTable(); }
};

TEST_F(Cipher, DecipherUndoesEncipherAndBothLeaveTheSameKeys) {
  std::mt19937 random(7);
  // Lengths on both sides of the 16-byte block, and bytes above 0x7F.
  for (const char* password : {"a", "mot de passe", "0123456789abcdef", "0123456789abcdefg", "\xE9t\xE9"}) {
    std::uint8_t block[16], original[16];
    for (auto& b : original) b = static_cast<std::uint8_t>(random());
    std::memcpy(block, original, 16);
    InitCipher(password);
    CipherState start = cipher_state;
    EncipherBlock(block);
    CipherState after_encipher = cipher_state;
    EXPECT_NE(std::memcmp(block, original, 16), 0);
    cipher_state = start;
    DecipherBlock(block);
    EXPECT_EQ(std::memcmp(block, original, 16), 0) << password;
    // Equal key words on both sides are what lets the next block be deciphered too.
    EXPECT_EQ(std::memcmp(cipher_state.key_words, after_encipher.key_words, 16), 0) << password;
  }
}

TEST_F(Cipher, SubstitutionStaysAPermutation) {
  for (const char* password : {"x", "abcdefghijklmnopqrstuvwxyz0123456789", "\xFF\x01"}) {
    InitCipher(password);
    bool seen[256] = {};
    // In a table of 256 bytes, seeing all 256 values means that none occurs twice.
    for (std::uint8_t v : cipher_state.subst_table) seen[v] = true;
    for (bool s : seen) ASSERT_TRUE(s) << password;
  }
}

TEST_F(Cipher, SameStartForEveryEntry) {
  InitCipher("pass");
  CipherState first = cipher_state;
  std::uint8_t block[16] = {1, 2, 3};
  // Changes the state, so that the second InitCipher has something to undo.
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
  // Called directly, so the bytes are still equal when they reach the key words; enciphering the
  // block first would change them.
  MixKeys(block);
  EXPECT_EQ(std::memcmp(keys, cipher_state.key_words, sizeof keys), 0);
}

TEST_F(Cipher, PasswordLengthDecidesTheBlocksEnciphered) {
  // 16 bytes encipher one block and 17 two: the key words differ accordingly,
  // and a password and itself with trailing zero bytes cannot be told apart.
  InitCipher("0123456789abcdef");
  CipherState sixteen = cipher_state;
  // The first 16 bytes are the same as before, so the difference comes from the 17th alone.
  InitCipher("0123456789abcdefX");
  EXPECT_NE(std::memcmp(sixteen.key_words, cipher_state.key_words, 16), 0);
}

// The vectors that come with the known answers, made apart from this code:
// the state right after the password, then blocks enciphered one after the
// other, and deciphered back in the same order.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string out;
  char digits[3];
  for (std::size_t i = 0; i < count; i++) {
    std::snprintf(digits, sizeof digits, "%02X", bytes[i]);
    out += digits;
  }
  return out;
}

std::vector<std::uint8_t> FromHex(const std::string& hex) {
  std::vector<std::uint8_t> bytes;
  // Takes whole pairs only: an odd last digit is dropped, so "ABC" gives the one byte AB.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The vectors write each password byte as the character of that code point.
std::string PasswordBytes(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); i++) {
    auto c = static_cast<unsigned char>(utf8[i]);
    // The lead bytes C2 and C3 cover the code points 0x80 to 0xFF, the ones that fit in one
    // password byte.
    if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size()) {
      // For C3 A9, the lead gives 3 << 6 = 0xC0 and the second byte 0x29, together 0xE9. The ++i
      // steps over the second byte.
      bytes += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      bytes += static_cast<char>(c);
    }
  }
  return bytes;
}

TEST_F(Cipher, KnownVectors) {
  ASSERT_FALSE(KnownAnswersFolder().empty()) << KnownAnswersMissing();
  JsonValue vectors = ParseJson(ReadFile(KnownAnswersFolder() + "/cipher-vectors.json"));
  ASSERT_FALSE(vectors.items.empty());
  for (const JsonValue& v : vectors.items) {
    std::string password = PasswordBytes(v["password"].text);
    SCOPED_TRACE("password of " + std::to_string(password.size()) + " bytes: " + v["password"].text);
    InitCipher(password.c_str());
    CipherState start = cipher_state;
    const JsonValue& keys = v["after_init"]["keys"];
    ASSERT_EQ(keys.items.size(), 4u);
    // Checked before any block, so that a wrong key setup shows up apart from a wrong block.
    for (int k = 0; k < 4; k++) {
      char word[9];
      std::snprintf(word, sizeof word, "%08X", cipher_state.key_words[k]);
      EXPECT_EQ(word, keys.items[k].text) << "key word " << k;
    }
    EXPECT_EQ(Hex(cipher_state.subst_table, 16), v["after_init"]["subst_first16"].text);

    const std::vector<JsonValue>& blocks = v["encipher_in_order"].items;
    // With no blocks the loops below would pass without checking anything.
    ASSERT_FALSE(blocks.empty());
    for (const JsonValue& block : blocks) {
      std::vector<std::uint8_t> bytes = FromHex(block["plain"].text);
      // EncipherBlock works on 16 bytes in place, so a shorter vector must stop the test here.
      ASSERT_EQ(bytes.size(), 16u);
      EncipherBlock(bytes.data());
      EXPECT_EQ(Hex(bytes.data(), 16), block["cipher"].text);
    }
    // Back to the state right after the password: the first block deciphers only with the keys
    // that enciphered it, and each block prepares the keys for the next.
    cipher_state = start;
    for (const JsonValue& block : blocks) {
      std::vector<std::uint8_t> bytes = FromHex(block["cipher"].text);
      DecipherBlock(bytes.data());
      EXPECT_EQ(Hex(bytes.data(), 16), block["plain"].text);
    }
  }
}

}  // namespace
