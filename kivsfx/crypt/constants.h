// The cipher's initial key words and substitution table: constants of the
// format, the same for every archive that is enciphered or deciphered.
#pragma once
#include <cstdint>

extern const std::uint32_t initial_key_words[4];
extern const std::uint8_t initial_subst_table[256];
