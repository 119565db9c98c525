// WAV files for the tests that pack sound: kivpack codes such data with an
// audio table set.
#pragma once
#include <string>

// A PCM WAV file around `samples` (interleaved frames, little-endian): its
// RIFF header, format chunk and data chunk.
std::string WavFile(int channels, int rate, int bits, const std::string& samples);
