// The entry cipher: 16-byte blocks, 32 rounds over a password-shuffled
// substitution table, with key words that take in every enciphered block.
#pragma once
#include <cstdint>

// Bytes of one block: the cipher never works on less, so enciphered data is
// always a whole number of blocks.
constexpr unsigned CipherBlockSize = 16;

struct CipherState {
  std::uint32_t key_words[4];
  std::uint8_t subst_table[256];
};
extern CipherState cipher_state;

void InitCipher(const char* password);
void EncipherBlock(std::uint8_t* block);
void DecipherBlock(std::uint8_t* block);
void MixKeys(const std::uint8_t* block);
