// The data path between the archive, the unpacker and the output file.
#pragma once
#include <cstdint>

#include "platform/files.h"
#include "unpack/format_rules.h"  // WindowSize

constexpr unsigned InputBufferSize = 8192;
constexpr unsigned RefillCarry = 32;  // bytes carried to the front of the input buffer by a refill
constexpr unsigned StoredCopySize = 32512;  // a multiple of the cipher's block: enciphered blocks are never split

enum OutputMode : int { WriteOutput = 0, TestOutput = 1, KeepInMemory = 2 };

struct UnpackIo {
  std::uint32_t packed_left;     // packed bytes not yet read from the current volume part
  std::int32_t unpacked_left;    // unpacked bytes still to produce
  FileHandle archive_in;
  FileHandle file_out;
  int output_mode;               // OutputMode
  int discard;                   // nonzero: the unpacked bytes leave unpacked_crc alone
  int cipher_version;            // 0: plain packed bytes; else deciphered after reading
  std::uint32_t packed_crc;
  std::uint32_t unpacked_crc;
  int more_volumes;              // the entry continues in the next volume
  // Asked for the next volume when the current part is used up while
  // more_volumes is set; it sets archive_in (absent when there is none),
  // packed_left and more_volumes for the new part.
  bool (*next_volume)(bool show_continue);
  unsigned char* window;
  const unsigned char* last_chunk;
  std::uint32_t last_chunk_size;
};
extern UnpackIo unpack_io;

// The input buffer of the decoder.  Bits are taken from the most significant
// end of each byte.  stream_base and stream_end place the buffer in the entry's
// packed stream: data[0] is stream byte stream_base, and stream_end is the count
// of packed bytes delivered so far; a decoder that has consumed bits beyond
// stream_end is reading bytes that are not part of the entry, and stops.
struct BitInput {
  unsigned char* data;       // InputBufferSize bytes, allocated at start-up
  std::uint32_t byte_pos;    // byte that holds the next unread bit
  std::uint32_t bit_pos;     // bits of data[byte_pos] already consumed, 0 to 7
  std::uint32_t valid_bytes; // meaningful bytes at the start of data
  std::uint64_t stream_base;
  std::uint64_t stream_end;
};
extern BitInput bit_input;

struct OutputWindow {
  unsigned char* buffer;     // WindowSize bytes
  std::uint32_t write_pos;
  std::uint32_t flush_pos;
};
extern OutputWindow output_window;

int ReadBytes(FileHandle handle, void* buffer, unsigned count);
void WriteBytes(FileHandle handle, const void* buffer, unsigned count);
int ReadPackedData(unsigned char* buffer, unsigned count);
unsigned WriteUnpackedData(const unsigned char* data, unsigned count);
void CopyStored();
void RefillInput(bool first);
void FlushWindow();

// True once the decoder has consumed bits beyond the packed data delivered.
inline bool InputOverrun() {
  return (bit_input.stream_base + bit_input.byte_pos) * 8 + bit_input.bit_pos > bit_input.stream_end * 8;
}
