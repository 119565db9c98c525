// kivpack's compressor on arbitrary bytes, which is what a user's files are:
// every level, entries alone and in solid chains, the bytes fed whole and in
// pieces.  The stream must not depend on how the bytes were cut, and the
// module's decoder, through its data path, must give back every byte: the
// same count and the same CRC.
//
//   byte 0   the level (1 + modulo 5), then the entries of the chain
//            (/5, 1 + modulo 3)
//   byte 1   bits 0-1: whether entries 1 and 2 continue the one before
//            (solid); bits 2-7: the size of the pieces the bytes are fed in,
//            less one, times 97
//   the rest the bytes, cut into the chain's entries at equal steps
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "checksum/crc32.h"
#include "compress/compress.h"
#include "fuzz_harness.h"
#include "unpack/unpack.h"
#include "unpack_chain.h"

namespace {

using kivfuzz::Require;

FileHandle input;
EncoderState* whole;    // packs every entry in one call
EncoderState* pieces;   // packs the same entries fed in pieces

std::vector<std::uint8_t> PackInPieces(const std::uint8_t* data, std::size_t size, int level, bool solid,
                                       std::size_t piece) {
  EntryPacker packer = BeginEntry(*pieces, level, solid);
  for (std::size_t done = 0; done < size; done += piece) FeedEntry(packer, data + done, std::min(piece, size - done));
  return FinishEntry(packer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivfuzz::InitProcess(true);
  input = kivfuzz::MemoryFile("packed");
  whole = new EncoderState;
  pieces = new EncoderState;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int level = 1 + data[0] % 5;
  const int count = 1 + data[0] / 5 % 3;
  const std::size_t piece = 1 + static_cast<std::size_t>(data[1] >> 2) * 97;
  const std::uint8_t* bytes = data + 2;
  const std::size_t total = size - 2;

  kivfuzz::Chain chain{};
  chain.count = count;
  std::vector<std::uint8_t> packed;
  std::vector<std::uint32_t> crcs;
  ResetEncoder(*whole);
  ResetEncoder(*pieces);
  for (int i = 0; i < count; i++) {
    const std::size_t from = total * static_cast<std::size_t>(i) / count;
    const std::size_t to = total * static_cast<std::size_t>(i + 1) / count;
    const bool solid = i > 0 && (data[1] >> (i - 1) & 1) != 0;
    const std::vector<std::uint8_t> stream = CompressEntry(*whole, bytes + from, to - from, level, solid);
    Require(PackInPieces(bytes + from, to - from, level, solid, piece) == stream,
            "the stream does not depend on how the bytes were cut");
    kivfuzz::ChainEntry& e = chain.entries[i];
    e.unpacked_size = static_cast<std::int32_t>(to - from);
    e.solid = solid;
    e.packed_offset = static_cast<std::uint32_t>(packed.size());
    e.packed_size = static_cast<std::uint32_t>(stream.size());
    packed.insert(packed.end(), stream.begin(), stream.end());
    crcs.push_back(Crc32Update(CrcStart, bytes + from, to - from));
  }
  chain.packed = packed.data();
  chain.packed_total = static_cast<std::uint32_t>(packed.size());

  kivfuzz::ResetModuleState();
  Require(AllocateWindow(), "window");
  kivfuzz::FillMemoryFile(input, chain.packed, chain.packed_total);
  for (int i = 0; i < count; i++) {
    const kivfuzz::ChainEntry& e = chain.entries[i];
    kivfuzz::StartEntry(chain, i, input, 0, TestOutput);
    UnpackEntry(e.solid);
    Require(kivfuzz::ProducedBytes(e.unpacked_size, unpack_io.unpacked_left) == e.unpacked_size,
            "the decoder gives back as many bytes as were packed");
    Require(unpack_io.unpacked_crc == crcs[static_cast<std::size_t>(i)], "the decoder gives back the bytes packed");
  }
  // The input file belongs to the target: not for ResetModuleState to close.
  archive_state.archive_file = 0;
  kivfuzz::ResetModuleState();
  return 0;
}
