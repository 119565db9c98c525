// The entry cipher: 16-byte blocks, 32 rounds over a password-shuffled
// substitution table, with key words that take in every enciphered block.
#pragma once
#include <cstdint>

struct CipherState {
  std::uint32_t key_words[4];
  std::uint8_t subst_table[256];
};
extern CipherState cipher_state;

void InitCipher(const char* password);
void EncipherBlock(std::uint8_t* block);
void DecipherBlock(std::uint8_t* block);
void MixKeys(const std::uint8_t* block);
