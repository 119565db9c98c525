// Runs the decoder on a packed stream held in memory: the stream goes through a
// temporary file and the data path, as an entry's packed bytes would, and the
// unpacked bytes come back from a temporary output file.  The one harness of
// the decoder for unit tests, round trips and benchmarks: it owns the buffers
// the decoder works in.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "checksum/crc32.h"
#include "archive/reader.h"
#include "platform/files.h"
#include "unpack/entry_stream.h"
#include "unpack/decoder.h"
#include "unpack/reference_decoder.h"
#include "unpack/unpack.h"

namespace kivtest {

// The process-wide buffers the decoder works in, allocated once and lent to
// the unpacker, which takes them through its own pointers.
struct DecoderBuffers {
  std::vector<unsigned char> input = std::vector<unsigned char>(InputBufferSize);
  std::vector<unsigned char> window = std::vector<unsigned char>(WindowSize);
};

inline DecoderBuffers& Buffers() {
  static DecoderBuffers* buffers = [] {
    BuildCrcTable();
    auto* b = new DecoderBuffers;
    bit_input.data = b->input.data();
    return b;
  }();
  return *buffers;
}

inline std::string TempPath(const char* what) {
  static int serial = 0;
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/kiv_unpack_" + std::to_string(getpid()) + "_" +
         std::to_string(serial++) + "_" + what;
}

enum class Decoder { Fast, Reference };

struct Unpacked {
  std::vector<std::uint8_t> bytes;    // all bytes handed to the output, in order
  std::uint32_t crc = 0;              // complement of the running CRC
  std::int32_t unpacked_left = 0;
  std::uint32_t byte_pos = 0;         // input position after the entry
  std::uint32_t bit_pos = 0;
};

// Decodes stream as one entry of expected size size.  The decoder state
// (window, tables, history) carries over from the previous call, as in an
// archive; solid says whether the entry continues it.
inline Unpacked Unpack(const std::vector<std::uint8_t>& stream, std::int32_t size, bool solid,
                       Decoder decoder = Decoder::Fast) {
  DecoderBuffers& buffers = Buffers();
  // Other code of the test program may have pointed the decoder elsewhere.
  bit_input.data = buffers.input.data();
  output_window.buffer = buffers.window.data();
  std::string in_name = TempPath("in");
  std::string out_name = TempPath("out");
  {
    std::ofstream f(in_name, std::ios::binary);
    f.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
  }
  FileHandle in = OpenFile(in_name.c_str(), "rb");
  FileHandle out = OpenFile(out_name.c_str(), "w+b");
  if (in == 0 || out == 0) throw std::runtime_error("cannot open the harness's temporary files");

  archive_state.archive_file = in;
  archive_state.entry.head_flags = 0;
  OpenEntryStream({.archive_in = in,
                   .packed_size = static_cast<std::uint32_t>(stream.size()),
                   .unpacked_size = size,
                   .more_volumes = 0,
                   .next_volume = nullptr,
                   .output_mode = WriteOutput,
                   .file_out = out,
                   .discard = false,
                   .cipher_version = 0,
                   .password = nullptr});

  if (decoder == Decoder::Fast)
    UnpackEntry(solid);
  else
    UnpackEntryReference(solid);

  CloseFile(in);
  CloseFile(out);
  archive_state.archive_file = 0;
  Unpacked result;
  std::ifstream f(out_name, std::ios::binary);
  result.bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  result.crc = ~unpack_io.unpacked_crc;
  result.unpacked_left = unpack_io.unpacked_left;
  result.byte_pos = bit_input.byte_pos;
  result.bit_pos = bit_input.bit_pos;
  std::remove(in_name.c_str());
  std::remove(out_name.c_str());
  return result;
}

// Everything that one entry's decoding reads besides its own stream, so that
// two decoders can start from the very same state.
struct DecoderSnapshot {
  UnpackState state;
  BitInput input;
  OutputWindow output;
  std::vector<unsigned char> input_bytes;
  std::vector<unsigned char> window;
};

inline DecoderSnapshot TakeSnapshot() {
  DecoderBuffers& b = Buffers();
  return DecoderSnapshot{unpack_state, bit_input, output_window, b.input, b.window};
}

inline void RestoreSnapshot(const DecoderSnapshot& s) {
  DecoderBuffers& b = Buffers();
  unpack_state = s.state;
  bit_input = s.input;
  output_window = s.output;
  b.input = s.input_bytes;
  b.window = s.window;
  bit_input.data = b.input.data();
  output_window.buffer = b.window.data();
}

}  // namespace kivtest
