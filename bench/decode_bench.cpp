// Decoding speed of the 2.0 decoder, the fast loop against the plain one, on
// streams that kivpack's compressor makes from several kinds of data.
//
//   build-bench/bench/decode_bench [--benchmark_filter=...]
//
// Whole-process figures against gzip come from bench/run-bench.sh.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "compress/compress.h"
#include "support/roundtrip.h"
#include "unpack/decoder.h"

namespace {

std::vector<std::uint8_t> Data(int kind) {
  constexpr std::size_t size = 4 << 20;
  switch (kind) {
    case 0: return roundtrip::TextData(size, 1);
    case 1: return roundtrip::BinaryData(size, 2);
    case 2: return roundtrip::PcmData(size / 4, 16, 2, 3);
    default: return roundtrip::RandomData(size, 4);
  }
}

void Decode(benchmark::State& state, bool reference) {
  std::vector<std::uint8_t> data = Data(static_cast<int>(state.range(0)));
  EncoderState encoder;
  ResetEncoder(encoder);
  std::vector<std::uint8_t> stream = CompressEntry(encoder, data.data(), data.size(), DefaultLevel, false);
  roundtrip::UseReferenceDecoder(reference);
  for (auto _ : state) benchmark::DoNotOptimize(roundtrip::DecodeEntry(stream, data.size(), false));
  roundtrip::UseReferenceDecoder(false);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(stream.size()) / static_cast<double>(data.size());
}

void BM_DecodeFast(benchmark::State& state) { Decode(state, false); }
void BM_DecodeReference(benchmark::State& state) { Decode(state, true); }

// 0 text, 1 binary, 2 stereo PCM, 3 random.
BENCHMARK(BM_DecodeFast)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeReference)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
