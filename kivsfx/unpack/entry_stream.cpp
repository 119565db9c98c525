// Bytes between the archive, the unpacker and the output file.
#include "unpack/entry_stream.h"

#include <cstring>

#include "checksum/crc32.h"
#include "crypt/cipher.h"
#include "runtime/run_state.h"

UnpackIo unpack_io;
OutputWindow output_window;

static_assert(StoredCopySize % CipherBlockSize == 0);

bool AllocateWindow() {
  output_window.buffer = static_cast<unsigned char*>(AllocateMemory(WindowSize));
  return output_window.buffer != nullptr;
}

void ReleaseWindow() {
  ReleaseMemory(output_window.buffer);
  output_window.buffer = nullptr;
}

// The part the unpacker reads now: the unpacker's own record, set only here.
static void BeginPackedPart(std::uint32_t packed_size, int more_volumes) {
  UnpackIo& io = unpack_io;
  io.packed_left = packed_size;
  io.more_volumes = more_volumes;
  io.packed_crc = CrcStart;
}

void OpenEntryStream(const EntryStreamSetup& setup) {
  UnpackIo& io = unpack_io;
  io.archive_in = setup.archive_in;
  io.unpacked_left = setup.unpacked_size;
  io.next_volume = setup.next_volume;
  BeginPackedPart(setup.packed_size, setup.more_volumes);
  io.output_mode = setup.output_mode;
  io.file_out = setup.file_out;
  io.discard = setup.discard;
  io.unpacked_crc = CrcStart;
  io.last_chunk = nullptr;
  io.last_chunk_size = 0;
  io.cipher_version = setup.cipher_version;
  if (io.cipher_version != 0) InitCipher(setup.password);
}

static void WriteBytes(FileHandle handle, const void* buffer, unsigned count) {
  if (FileWrite(buffer, 1, count, handle) != count) AbortRun(Write, WriteError);
}

int ReadPackedData(unsigned char* buffer, unsigned count) {
  UnpackIo& io = unpack_io;
  unsigned delivered = 0;
  while (count > 0) {
    unsigned n = count < io.packed_left ? count : io.packed_left;
    if (io.archive_in == 0) return 0;  // a volume switch found no next volume
    int r = n == 0 ? 0 : FileRead(buffer + delivered, 1, n, io.archive_in);
    if (r < 0) return -1;
    unsigned got = static_cast<unsigned>(r);
    // A part that continues in the next volume carries the CRC of its packed bytes.
    if (io.more_volumes) io.packed_crc = Crc32Update(io.packed_crc, buffer + delivered, got);
    delivered += got;
    count -= got;
    io.packed_left -= got;
    if (io.packed_left != 0 || io.more_volumes == 0) break;
    // The part is used up: move to the next volume at once, even when the
    // request is complete.  A volume that cannot be had leaves the part used
    // up, its CRC as it was, and the handle the archive layer holds: a
    // further request tries the volume after it.
    PackedPart part;
    bool found = io.next_volume(part);
    io.archive_in = part.file;
    if (found) BeginPackedPart(part.packed_size, part.more_volumes);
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
    unsigned char* window = output_window.buffer;
    int n = ReadPackedData(window, StoredCopySize);
    if (n < 0) AbortRun(Read, FatalError);
    if (n == 0) return;
    unsigned count = static_cast<unsigned>(n);
    if (count >= static_cast<std::uint32_t>(io.unpacked_left)) count = static_cast<std::uint32_t>(io.unpacked_left);
    WriteUnpackedData(window, count);
    if (io.unpacked_left >= 0) io.unpacked_left -= static_cast<std::int32_t>(count);
  }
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
