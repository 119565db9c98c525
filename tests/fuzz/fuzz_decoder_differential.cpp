// The fast decoding loop against the plain one.  For each entry of a chain
// (see unpack_chain.h) both start from the very same state: the decoder's
// record, the input buffer with its stale bytes, the window with its
// contents, the data path's record, the cipher and the input file position.
// They must hand the same bytes to the output in the same pieces, end with
// the same CRC, the same input position and the same decoder state.  The
// chain then goes on from that common state.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
#include <vector>

#include "archive/reader.h"
#include "crypt/cipher.h"
#include "fuzz_harness.h"
#include "unpack/entry_stream.h"
#include "unpack/decoder.h"
#include "unpack/reference_decoder.h"
#include "unpack/unpack.h"
#include "unpack_chain.h"

namespace {

FileHandle input;
FileHandle output;
unsigned char* window;

// Everything one entry's decoding reads or changes.
struct Snapshot {
  UnpackState state;
  BitInput input;
  OutputWindow output;
  UnpackIo io;
  CipherState cipher;
  std::vector<unsigned char> input_bytes = std::vector<unsigned char>(InputBufferSize);
  std::vector<unsigned char> window_bytes = std::vector<unsigned char>(WindowSize);
};

void Take(Snapshot& s) {
  s.state = unpack_state;
  s.input = bit_input;
  s.output = output_window;
  s.io = unpack_io;
  s.cipher = cipher_state;
  std::memcpy(s.input_bytes.data(), bit_input.data, InputBufferSize);
  std::memcpy(s.window_bytes.data(), window, WindowSize);
}

void Restore(const Snapshot& s) {
  unpack_state = s.state;
  bit_input = s.input;
  output_window = s.output;
  unpack_io = s.io;
  cipher_state = s.cipher;
  std::memcpy(bit_input.data, s.input_bytes.data(), InputBufferSize);
  std::memcpy(window, s.window_bytes.data(), WindowSize);
}

// Reports the first field in which the two runs differ, then aborts.
void Differ(const char* what, int entry) {
  std::fprintf(stderr, "kivfuzz: entry %d: the fast and the plain decoder differ in %s\n", entry, what);
  kivfuzz::Require(false, "the fast and the plain decoder agree");
}

#define KIV_SAME(field)                                 \
  do {                                                  \
    if (!(plain.field == fast.field)) Differ(#field, entry); \
  } while (0)
#define KIV_SAME_BYTES(field)                                                   \
  do {                                                                          \
    if (std::memcmp(&plain.field, &fast.field, sizeof plain.field) != 0) Differ(#field, entry); \
  } while (0)

void Compare(const Snapshot& plain, const Snapshot& fast, const std::vector<std::uint8_t>& plain_out,
             const std::vector<std::uint8_t>& fast_out, int entry) {
  if (plain_out != fast_out) Differ("the bytes handed to the output", entry);
  KIV_SAME(io.unpacked_crc);
  KIV_SAME(io.unpacked_left);
  KIV_SAME(io.packed_left);
  KIV_SAME(io.packed_crc);
  KIV_SAME(io.last_chunk);
  KIV_SAME(io.last_chunk_size);
  KIV_SAME(input.byte_pos);
  KIV_SAME(input.bit_pos);
  KIV_SAME(input.valid_bytes);
  KIV_SAME(input.stream_base);
  KIV_SAME(input.stream_end);
  if (plain.input_bytes != fast.input_bytes) Differ("the input buffer", entry);
  KIV_SAME(output.write_pos);
  KIV_SAME(output.flush_pos);
  if (plain.window_bytes != fast.window_bytes) Differ("the window", entry);
  KIV_SAME_BYTES(cipher.key_words);
  KIV_SAME_BYTES(state.main_table);
  KIV_SAME_BYTES(state.distance_table);
  KIV_SAME_BYTES(state.repeat_table);
  KIV_SAME_BYTES(state.code_length_table);
  KIV_SAME_BYTES(state.audio_tables);
  KIV_SAME_BYTES(state.main_quick);
  KIV_SAME_BYTES(state.distance_quick);
  KIV_SAME_BYTES(state.repeat_quick);
  KIV_SAME_BYTES(state.audio_quick);
  KIV_SAME_BYTES(state.prev_lengths);
  KIV_SAME(state.match_length);
  KIV_SAME(state.match_distance);
  KIV_SAME(state.history.last_match_length);
  KIV_SAME(state.history.last_match_distance);
  KIV_SAME_BYTES(state.history.recent_distances);
  KIV_SAME(state.history.recent_index);
  KIV_SAME(state.audio_mode);
  KIV_SAME(state.channel_count);
  KIV_SAME(state.channel);
  KIV_SAME(state.cross_delta);
  KIV_SAME_BYTES(state.channels);
  // Fields beyond those named above, when the record has no padding whose
  // bytes could differ without meaning anything.
  if constexpr (std::has_unique_object_representations_v<UnpackState>)
    if (std::memcmp(&plain.state, &fast.state, sizeof plain.state) != 0) Differ("another field of unpack_state", entry);
}

#undef KIV_SAME
#undef KIV_SAME_BYTES

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivfuzz::InitProcess(true);
  input = kivfuzz::MemoryFile("packed");
  output = kivfuzz::MemoryFile("unpacked");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kivfuzz::Chain chain;
  if (!kivfuzz::ParseChain(data, size, chain)) return 0;
  kivfuzz::ResetModuleState();
  kivfuzz::Require(AllocateWindow(), "window");
  window = output_window.buffer;
  kivfuzz::FillMemoryFile(input, chain.packed, chain.packed_total);
  if (chain.seeded) {
    kivfuzz::FillFromSeed(chain.seed, bit_input.data, InputBufferSize);
    kivfuzz::FillFromSeed(~chain.seed, window, WindowSize);
  } else {
    std::memset(window, 0, WindowSize);
  }

  static Snapshot start, plain, fast;
  for (int i = 0; i < chain.count; i++) {
    const kivfuzz::ChainEntry& e = chain.entries[i];
    kivfuzz::StartEntry(chain, i, input, output, WriteOutput);
    Take(start);

    kivfuzz::FillMemoryFile(output, nullptr, 0);
    UnpackEntryReference(e.solid);
    Take(plain);
    std::vector<std::uint8_t> plain_out = kivfuzz::MemoryFileContents(output);

    Restore(start);
    FileSeek(input, static_cast<std::int32_t>(e.packed_offset), SeekBegin);
    kivfuzz::FillMemoryFile(output, nullptr, 0);
    UnpackEntry(e.solid);
    Take(fast);
    std::vector<std::uint8_t> fast_out = kivfuzz::MemoryFileContents(output);

    Compare(plain, fast, plain_out, fast_out, i);
  }
  archive_state.archive_file = 0;
  return 0;
}
