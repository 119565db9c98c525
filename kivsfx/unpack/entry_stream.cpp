// Bytes between the archive, the unpacker and the output file.
#include "unpack/entry_stream.h"

#include <cstring>

#include "checksum/crc32.h"
#include "crypt/cipher.h"
#include "runtime/run_state.h"

UnpackIo unpack_io;
BitInput bit_input;
OutputWindow output_window;

static_assert(StoredCopySize % CipherBlockSize == 0);

int ReadBytes(FileHandle handle, void* buffer, unsigned count) { return FileRead(buffer, 1, count, handle); }

void WriteBytes(FileHandle handle, const void* buffer, unsigned count) {
  if (FileWrite(buffer, 1, count, handle) != count) AbortRun(Write, WriteError);
}

int ReadPackedData(unsigned char* buffer, unsigned count) {
  UnpackIo& io = unpack_io;
  unsigned delivered = 0;
  while (count > 0) {
    unsigned n = count < io.packed_left ? count : io.packed_left;
    if (io.archive_in == 0) return 0;  // a volume switch found no next volume
    int r = n == 0 ? 0 : ReadBytes(io.archive_in, buffer + delivered, n);
    if (r < 0) return -1;
    unsigned got = static_cast<unsigned>(r);
    // A part that continues in the next volume carries the CRC of its packed bytes.
    if (io.more_volumes) io.packed_crc = Crc32Update(io.packed_crc, buffer + delivered, got);
    delivered += got;
    count -= got;
    io.packed_left -= got;
    if (io.packed_left != 0 || io.more_volumes == 0) break;
    // The part is used up: move to the next volume at once, even when the
    // request is complete.
    io.next_volume(true);
  }
  // Deciphering follows all the reading, so a block that straddles a volume
  // boundary is deciphered whole.  A final partial block is deciphered as a
  // whole block: callers leave room for it.
  if (io.cipher_version != 0)
    for (unsigned offset = 0; offset < delivered; offset += CipherBlockSize) DecipherBlock(buffer + offset);
  return static_cast<int>(delivered);
}

unsigned WriteUnpackedData(const unsigned char* data, unsigned count) {
  UnpackIo& io = unpack_io;
  io.last_chunk = data;
  io.last_chunk_size = count;
  if (io.output_mode == WriteOutput) WriteBytes(io.file_out, data, count);
  if (io.discard == 0) io.unpacked_crc = Crc32Update(io.unpacked_crc, data, count);
  return count;
}

void CopyStored() {
  UnpackIo& io = unpack_io;
  for (;;) {
    int n = ReadPackedData(io.window, StoredCopySize);
    if (n < 0) AbortRun(Read, FatalError);
    if (n == 0) return;
    unsigned count = static_cast<unsigned>(n);
    if (count >= static_cast<std::uint32_t>(io.unpacked_left)) count = static_cast<std::uint32_t>(io.unpacked_left);
    WriteUnpackedData(io.window, count);
    if (io.unpacked_left >= 0) io.unpacked_left -= static_cast<std::int32_t>(count);
  }
}

void RefillInput(bool first) {
  BitInput& in = bit_input;
  if (first) {
    int r = ReadPackedData(in.data, InputBufferSize);
    in.valid_bytes = r < 0 ? 0 : static_cast<std::uint32_t>(r);
    in.byte_pos = 0;
    in.stream_base = 0;
    in.stream_end = in.valid_bytes;
    return;
  }
  constexpr unsigned keep_from = InputBufferSize - RefillCarry;
  std::memcpy(in.data, in.data + keep_from, RefillCarry);
  in.byte_pos %= RefillCarry;
  in.stream_base += keep_from;
  int r = ReadPackedData(in.data + RefillCarry, keep_from);
  std::uint32_t got = r > 0 ? static_cast<std::uint32_t>(r) : 0;
  // valid_bytes counts the meaningful bytes at the start of data: those of the
  // carried 32 that were valid, and what this refill brought.  After a refill
  // that brings nothing, the bytes beyond the carried ones are stale.
  std::uint32_t carried = in.valid_bytes > keep_from ? in.valid_bytes - keep_from : 0;
  in.valid_bytes = carried + got;
  in.stream_end += got;
}

void FlushWindow() {
  OutputWindow& w = output_window;
  if (w.write_pos < w.flush_pos) {
    WriteUnpackedData(w.buffer + w.flush_pos, WindowSize - w.flush_pos);
    WriteUnpackedData(w.buffer, w.write_pos);
  } else {
    WriteUnpackedData(w.buffer + w.flush_pos, w.write_pos - w.flush_pos);
  }
  w.flush_pos = w.write_pos;
}
