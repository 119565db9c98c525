#include "support/wav.h"

#include <cstdint>

// Low byte first: Le(36, 4) gives 24 00 00 00 in hex.
static std::string Le(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; i++) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The 36 counts what follows the RIFF size besides samples: 4 for WAVE, 24 for the format chunk, 8
// for the data header. Stereo 16-bit frames take 4 bytes.
std::string WavFile(int channels, int rate, int bits, const std::string& samples) {
  const auto size = static_cast<std::uint32_t>(samples.size());
  const auto block = static_cast<std::uint32_t>(channels * bits / 8);
  return "RIFF" + Le(36 + size, 4) + "WAVEfmt " + Le(16, 4) + Le(1, 2) + Le(static_cast<std::uint32_t>(channels), 2) +
         Le(static_cast<std::uint32_t>(rate), 4) + Le(static_cast<std::uint32_t>(rate) * block, 4) + Le(block, 2) +
         Le(static_cast<std::uint32_t>(bits), 2) + "data" + Le(size, 4) + samples;
}
