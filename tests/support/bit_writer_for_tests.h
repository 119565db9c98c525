// Hand-made packed streams for the decoder's tests: an MSB-first bit writer,
// canonical Huffman codes from code lengths, and a writer of table sets and
// symbols in the 2.0 layout.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace kivtest {

// Bits go into each byte from the most significant end, as the decoder reads them.
struct BitWriter {
  std::vector<std::uint8_t> bytes;
  unsigned used = 0;  // bits used of the last byte, 0 when it is full or absent

  void Put(std::uint32_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) {
      if (used == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= static_cast<std::uint8_t>(0x80 >> used);
      used = (used + 1) & 7;
    }
  }
  std::uint64_t BitCount() const { return bytes.size() * 8 - (used == 0 ? 0 : 8 - used); }
};

// Canonical codes: by length, then by symbol, as consecutive numbers.
struct CanonicalCode {
  std::vector<std::uint32_t> codes;
  std::vector<std::uint8_t> lengths;
};

inline CanonicalCode MakeCanonicalCode(const std::vector<std::uint8_t>& lengths) {
  CanonicalCode c;
  c.lengths = lengths;
  c.codes.assign(lengths.size(), 0);
  unsigned count[16] = {};
  for (std::uint8_t l : lengths) count[l]++;
  count[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (unsigned l = 1; l < 16; l++) {
    code = (code + count[l - 1]) << 1;
    next[l] = code;
  }
  for (std::size_t i = 0; i < lengths.size(); i++)
    if (lengths[i] != 0) c.codes[i] = next[lengths[i]]++;
  return c;
}

inline void PutSymbol(BitWriter& w, const CanonicalCode& code, unsigned symbol) {
  w.Put(code.codes.at(symbol), code.lengths.at(symbol));
}

// Writes the decoder's table sets and symbols, keeping the previous lengths as
// the decoder keeps them (positions past a set's size are 0 afterwards).
struct StreamWriter {
  BitWriter bits;
  std::array<std::uint8_t, 1028> prev_lengths{};
  CanonicalCode main, distance, repeat, code_length;
  CanonicalCode audio[4];

  // How the code lengths are sent: each as a plain code 0 to 15, or with the
  // runs 16, 17 and 18 wherever they fit.
  enum class Runs { None, Use };

  // lengths: 374 for an LZ set, 257 * channels for an audio set.
  void TableSet(const std::vector<std::uint8_t>& lengths, bool audio_set, bool keep, Runs runs = Runs::None,
                unsigned channels = 1) {
    bits.Put(audio_set, 1);
    bits.Put(keep, 1);
    if (audio_set) bits.Put(channels - 1, 2);
    // Every code-length code gets 5 bits: 19 codes, an incomplete code.
    std::vector<std::uint8_t> cl_lengths(19, 5);
    for (unsigned i = 0; i < 19; i++) bits.Put(cl_lengths[i], 4);
    code_length = MakeCanonicalCode(cl_lengths);
    if (!keep) prev_lengths.fill(0);
    std::size_t i = 0;
    while (i < lengths.size()) {
      if (runs == Runs::Use) {
        std::size_t same = 1;
        while (i + same < lengths.size() && lengths[i + same] == lengths[i]) same++;
        if (lengths[i] == 0 && same >= 11) {
          std::size_t n = same > 138 ? 138 : same;
          PutSymbol(bits, code_length, 18);
          bits.Put(static_cast<std::uint32_t>(n - 11), 7);
          i += n;
          continue;
        }
        if (lengths[i] == 0 && same >= 3) {
          std::size_t n = same > 10 ? 10 : same;
          PutSymbol(bits, code_length, 17);
          bits.Put(static_cast<std::uint32_t>(n - 3), 3);
          i += n;
          continue;
        }
        if (i > 0 && lengths[i - 1] == lengths[i] && same >= 3) {
          std::size_t n = same > 6 ? 6 : same;
          PutSymbol(bits, code_length, 16);
          bits.Put(static_cast<std::uint32_t>(n - 3), 2);
          i += n;
          continue;
        }
      }
      PutSymbol(bits, code_length, (lengths[i] - prev_lengths[i]) & 15);
      i++;
    }
    prev_lengths.fill(0);
    for (std::size_t k = 0; k < lengths.size(); k++) prev_lengths[k] = lengths[k];
    if (audio_set) {
      for (unsigned k = 0; k < channels; k++)
        audio[k] = MakeCanonicalCode({lengths.begin() + 257 * k, lengths.begin() + 257 * (k + 1)});
    } else {
      main = MakeCanonicalCode({lengths.begin(), lengths.begin() + 298});
      distance = MakeCanonicalCode({lengths.begin() + 298, lengths.begin() + 346});
      repeat = MakeCanonicalCode({lengths.begin() + 346, lengths.end()});
    }
  }

  void Main(unsigned symbol) { PutSymbol(bits, main, symbol); }
  void Distance(unsigned symbol) { PutSymbol(bits, distance, symbol); }
  void Repeat(unsigned symbol) { PutSymbol(bits, repeat, symbol); }
  void Audio(unsigned channel, unsigned symbol) { PutSymbol(bits, audio[channel], symbol); }
  void Raw(std::uint32_t value, unsigned n) { bits.Put(value, n); }
  // Pads with zeros to a whole byte and a few more, so a final table-switch
  // test finds no switch in the padding.
  std::vector<std::uint8_t> Finish(unsigned padding_bytes = 0) {
    std::vector<std::uint8_t> out = bits.bytes;
    out.insert(out.end(), padding_bytes, 0);
    return out;
  }
};

// An LZ set in which every main, distance and repeat symbol has a code: main
// symbols 9 bits (and 8 bits for 0 to 213, making the code complete),
// distances 6 bits, repeat lengths 5 bits.
inline std::vector<std::uint8_t> EveryLzSymbolLengths() {
  std::vector<std::uint8_t> l(374);
  for (unsigned s = 0; s < 298; s++) l[s] = s < 214 ? 8 : 9;
  for (unsigned s = 298; s < 346; s++) l[s] = 6;
  for (unsigned s = 346; s < 374; s++) l[s] = 5;
  return l;
}

// An audio set of the given channels in which all 257 symbols of each channel
// have a code: 255 of 8 bits and two of 9 (complete).
inline std::vector<std::uint8_t> EveryAudioSymbolLengths(unsigned channels) {
  std::vector<std::uint8_t> l(257 * channels);
  for (unsigned k = 0; k < channels; k++)
    for (unsigned s = 0; s < 257; s++) l[257 * k + s] = s < 255 ? 8 : 9;
  return l;
}

// Lengths of a complete code with `used` codes (at most 2^15) among n symbols,
// placed on random symbols.  Leaves of a code tree are split until there are
// enough; splitting the newest leaf half of the time gives long codes too.
inline std::vector<std::uint8_t> RandomCompleteLengths(std::mt19937& rng, unsigned n, unsigned used) {
  std::vector<unsigned> depths{0};
  while (depths.size() < used) {
    std::size_t pick = rng() % 2 ? depths.size() - 1 : rng() % depths.size();
    if (depths[pick] >= 15) pick = std::min_element(depths.begin(), depths.end()) - depths.begin();
    if (depths[pick] >= 15) break;
    depths[pick]++;
    depths.push_back(depths[pick]);
  }
  std::vector<std::uint8_t> lengths(n, 0);
  std::vector<unsigned> symbols(n);
  for (unsigned i = 0; i < n; i++) symbols[i] = i;
  std::shuffle(symbols.begin(), symbols.end(), rng);
  for (std::size_t i = 0; i < depths.size() && i < n; i++)
    lengths[symbols[i]] = static_cast<std::uint8_t>(depths[i] == 0 ? 1 : depths[i]);
  return lengths;
}

}  // namespace kivtest
