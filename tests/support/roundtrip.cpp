/*
 * Unpacks packed streams through the shared harness and makes the test bytes that are packed in
 * the first place. Each generator seeds its own engine from its arguments and keeps nothing
 * between calls, so a failing case can be repeated from its size and seed. The text, run and
 * binary generators append whole pieces until they have enough, then cut to the exact size.
 * Decoding does depend on earlier calls: the chosen decoder loop is remembered here, and the
 * window and tables carry over inside the harness.
 */
#include "support/roundtrip.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <string>

#include "support/unpack_harness_for_tests.h"

namespace roundtrip {

// Starts false, so the fast loop runs until a caller switches; the choice then holds for later
// calls in the process, so a benchmark has to set it back.
static bool use_reference_decoder;

void UseReferenceDecoder(bool reference) { use_reference_decoder = reference; }

// Only the bytes are returned; the CRC, the count left and the input position are dropped. The
// size is narrowed to 32 signed bits, so it must stay below 2^31.
std::vector<std::uint8_t> DecodeEntry(const std::vector<std::uint8_t>& stream, std::size_t size, bool solid) {
  return kivtest::Unpack(stream, static_cast<std::int32_t>(size), solid,
                         use_reference_decoder ? kivtest::Decoder::Reference : kivtest::Decoder::Fast)
      .bytes;
}

std::vector<std::uint8_t> TextData(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {
      "the",    "archive", "window", "match",  "of",     "and",      "to",     "a",       "decoder", "table",
      "length", "symbol",  "entry",  "solid",  "volume", "extract",  "fichier", "le",     "la",      "des",
      "est",    "une",     "pour",   "dans",   "qui",    "compress", "huffman", "code",   "bit",     "stream",
      "int",    "return",  "const",  "struct", "void",   "unsigned", "for",     "while",  "if",      "else"};
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  out.reserve(size + 16);
  // Favours the front of the word list: index 0 comes up with probability 0.12, index 1 with 0.12
  // * 0.88, about 0.106, and so on, so some words repeat far more than others.
  std::geometric_distribution<int> pick(0.12);
  while (out.size() < size) {
    // The draw has no upper bound, so it is wrapped; 40 must equal the number of words, or the
    // index would leave the table or miss its end.
    int w = pick(rng) % 40;
    for (const char* c = words[w]; *c; c++) out.push_back(static_cast<std::uint8_t>(*c));
    unsigned r = rng() % 20;
    out.push_back(r == 0 ? '\n' : r == 1 ? ',' : r == 2 ? '.' : ' ');
    if (rng() % 50 == 0) {
      char number[16];
      std::snprintf(number, sizeof number, "%u ", static_cast<unsigned>(rng() % 100000));
      for (const char* c = number; *c; c++) out.push_back(static_cast<std::uint8_t>(*c));
    }
  }
  // The last word or number may have run past size, so the text can end in the middle of one.
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> RandomData(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

std::vector<std::uint8_t> RunsData(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  out.reserve(size);
  while (out.size() < size) {
    std::uint8_t b = static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng());
    // A run is 1 to 40 bytes long, or 1 to 2000 about one time in eight. Neighbouring runs may
    // draw the same value and merge into a longer one.
    std::size_t n = 1 + rng() % (rng() % 8 == 0 ? 2000 : 40);
    out.insert(out.end(), n, b);
  }
  out.resize(size);
  return out;
}

std::vector<std::uint8_t> PcmData(std::size_t frames, int bits, int channels, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<std::uint8_t> out;
  out.reserve(frames * static_cast<std::size_t>(channels * bits / 8));
  // The seed shifts two of the tones: seed 250 gives 220 + 50 = 270 Hz and 331 + 56 = 387 Hz.
  double f1 = 220.0 + seed % 200, f2 = 331.0 + seed % 97, f3 = 1234.5;
  for (std::size_t i = 0; i < frames; i++) {
    double t = static_cast<double>(i) / 44100.0;
    double envelope = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 0.7 * t);
    for (int c = 0; c < channels; c++) {
      // The channel number shifts the phase of the first and third sines but not the second, so
      // stereo channels are related without being equal. The noise is drawn anew for each sample.
      double v = envelope * (0.5 * std::sin(2 * std::numbers::pi * f1 * t + c) + 0.3 * std::sin(2 * std::numbers::pi * f2 * t) +
                             0.1 * std::sin(2 * std::numbers::pi * f3 * t + 0.5 * c)) +
                 0.004 * noise(rng);
      // Clamping comes before scaling, so noise cannot push a sample out of its type: 16-bit
      // values stay within -30000 to 30000. Any other bits value takes the 8-bit branch, unsigned
      // around 128, from 8 to 248.
      if (bits == 16) {
        auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 30000));
        out.push_back(static_cast<std::uint8_t>(s & 0xFF));
        out.push_back(static_cast<std::uint8_t>((s >> 8) & 0xFF));
      } else {
        out.push_back(static_cast<std::uint8_t>(std::lround(128 + std::clamp(v, -1.0, 1.0) * 120)));
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> BinaryData(std::size_t size, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  out.reserve(size + 64);
  std::uint32_t address = 0x401000;
  static const std::uint8_t snippets[][6] = {{0x55, 0x48, 0x89, 0xE5, 0x41, 0x57}, {0x48, 0x8B, 0x45, 0xF8, 0x48, 0x89},
                                             {0xE8, 0x00, 0x00, 0x00, 0x00, 0x90}, {0xC3, 0xCC, 0xCC, 0xCC, 0x0F, 0x1F},
                                             {0x31, 0xC0, 0x5D, 0xC3, 0x66, 0x90}};
  while (out.size() < size) {
    switch (rng() % 4) {
      case 0:  // a table of addresses
        for (int i = 0; i < 16; i++) {
          // Steps of 16 to 79 keep the addresses rising, also from one table to the next, so the
          // high bytes seldom change. A first step of 16 gives 0x401010, stored as 10 10 40 00.
          address += 16 + rng() % 64;
          for (int k = 0; k < 4; k++) out.push_back(static_cast<std::uint8_t>(address >> (8 * k)));
        }
        break;
      case 1:  // code
        for (int i = 0; i < 12; i++) {
          const std::uint8_t* s = snippets[rng() % 5];
          out.insert(out.end(), s, s + 6);
          if (rng() % 3 == 0) out.push_back(static_cast<std::uint8_t>(rng()));
        }
        break;
      case 2: {  // a string
        std::vector<std::uint8_t> text = TextData(8 + rng() % 40, rng());
        out.insert(out.end(), text.begin(), text.end());
        out.push_back(0);
        break;
      }
      default:  // padding
        // May add nothing at all; the outer loop then simply draws again.
        out.insert(out.end(), rng() % 64, 0);
    }
  }
  out.resize(size);
  return out;
}

}  // namespace roundtrip
