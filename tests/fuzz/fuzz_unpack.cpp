// The whole unpack path: arbitrary packed bytes through ReadPackedData,
// RefillInput, UnpackEntry and FlushWindow, for a chain of entries (see
// unpack_chain.h), as the test command drives them (output mode TestOutput).
// Whatever the bytes, every access stays in the 8192-byte input buffer and
// the 1 MB window (both allocated at their exact sizes), decoding ends, and
// the bytes produced stay within what the packed bytes could encode.
//
// A chain that starts with a non-solid entry runs twice, over a zeroed
// window and over one full of other bytes (the window is fresh heap memory
// in the extract command): a non-solid entry starts from an empty window,
// so what the window held before must never reach the output.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "archive/reader.h"
#include "fuzz_harness.h"
#include "unpack/bit_input.h"
#include "unpack/entry_stream.h"
#include "unpack/unpack.h"
#include "unpack_chain.h"

namespace {

FileHandle input;
unsigned char* window;

struct EntryResult {
  std::uint32_t crc;
  std::int32_t left;
};

// Decodes the chain with the window's first contents from seed (zeros for
// seed 0), and checks the bounds after every entry.
void RunChain(const kivfuzz::Chain& chain, std::uint32_t window_seed, EntryResult* results) {
  using kivfuzz::Require;
  kivfuzz::ResetModuleState();
  Require(AllocateWindow(), "window");
  window = output_window.buffer;
  kivfuzz::FillMemoryFile(input, chain.packed, chain.packed_total);
  if (chain.seeded) kivfuzz::FillFromSeed(chain.seed, bit_input.data, InputBufferSize);
  if (window_seed != 0) kivfuzz::FillFromSeed(window_seed, window, WindowSize);
  else std::memset(window, 0, WindowSize);

  for (int i = 0; i < chain.count; i++) {
    const kivfuzz::ChainEntry& e = chain.entries[i];
    kivfuzz::StartEntry(chain, i, input, 0, TestOutput);
    UnpackEntry(e.solid);

    std::int64_t produced = kivfuzz::ProducedBytes(e.unpacked_size, unpack_io.unpacked_left);
    Require(produced >= 0, "unpacked_left never grows");
    Require(produced <= kivfuzz::ProducedLimit(e.unpacked_size, e.packed_size), "output bounded by the input");
    Require(output_window.write_pos <= WindowSize, "write_pos within the window");
    Require(output_window.flush_pos == output_window.write_pos, "every byte produced is handed on");
    Require(bit_input.byte_pos < InputBufferSize && bit_input.bit_pos < 8, "input position within the buffer");
    Require(unpack_io.packed_left <= e.packed_size, "packed_left never grows");
    results[i] = {unpack_io.unpacked_crc, unpack_io.unpacked_left};
  }
  // The input file belongs to the harness: not for ResetModuleState to close.
  archive_state.archive_file = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivfuzz::InitProcess(true);
  input = kivfuzz::MemoryFile("packed");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kivfuzz::Chain chain;
  if (!kivfuzz::ParseChain(data, size, chain)) return 0;
  // A seeded input starts over other bytes first, then over zeros.
  EntryResult first[kivfuzz::MaxChainEntries], second[kivfuzz::MaxChainEntries];
  const std::uint32_t other_bytes = ~chain.seed | 1;
  RunChain(chain, chain.seeded ? other_bytes : 0, first);
  if (chain.entries[0].solid) return 0;
  RunChain(chain, chain.seeded ? 0 : other_bytes, second);
  for (int i = 0; i < chain.count; i++)
    kivfuzz::Require(first[i].crc == second[i].crc && first[i].left == second[i].left,
                     "the window's contents before a non-solid entry never reach the output");
  return 0;
}
