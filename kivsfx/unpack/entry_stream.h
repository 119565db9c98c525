// The data path between the archive, the unpacker and the output file: an
// entry's stream is opened with OpenEntryStream, then decoded (UnpackEntry,
// unpack/unpack.h) or copied (CopyStored) through the window.
#pragma once
#include <cstdint>

#include "platform/files.h"
#include "unpack/format_rules.h"  // WindowSize

constexpr unsigned StoredCopySize = 32512;  // a multiple of the cipher's block: enciphered blocks are never split

enum OutputMode : int { WriteOutput = 0, TestOutput = 1, KeepInMemory = 2 };

// An entry's part in the next volume, as the archive layer hands it to the
// unpacker: the volume's handle, standing at the part's first packed byte,
// the part's packed size, and whether it goes on in a further volume.
struct PackedPart {
  FileHandle file;
  std::uint32_t packed_size;
  int more_volumes;
};

// The unpacker's request for the part in the next volume, once the current
// one is used up (the finished part judged by PackedPartIntact).  It fills
// part and returns true; when the volume cannot be had it returns false, the
// reason shown, with part.file the handle the archive layer holds then (0
// when none is open).
using NextVolumeRequest = bool (*)(PackedPart& part);

// What differs from one entry's stream to another's.
struct EntryStreamSetup {
  FileHandle archive_in;          // at the entry's first packed byte
  std::uint32_t packed_size;      // packed bytes in this volume part
  std::int32_t unpacked_size;     // as the header gives it: 2^31 or more is negative
  int more_volumes;               // the entry continues in the next volume
  NextVolumeRequest next_volume;  // unused without more_volumes
  OutputMode output_mode;
  FileHandle file_out;            // the output file of WriteOutput
  bool discard;                   // the unpacked bytes leave unpacked_crc alone
  int cipher_version;             // 0: plain packed bytes; else deciphered with password
  const char* password;
};

struct UnpackIo {
  std::uint32_t packed_left;     // packed bytes not yet read from the current volume part
  std::int32_t unpacked_left;    // unpacked bytes still to produce
  FileHandle archive_in;
  FileHandle file_out;
  int output_mode;               // OutputMode
  int discard;                   // nonzero: the unpacked bytes leave unpacked_crc alone
  int cipher_version;            // 0: plain packed bytes; else deciphered after reading
  std::uint32_t packed_crc;      // of the current volume part: see PackedPartIntact
  std::uint32_t unpacked_crc;
  int more_volumes;              // the entry continues in the next volume
  // Asked for the next volume when the current part is used up while
  // more_volumes is set; the unpacker takes the part it returns.
  NextVolumeRequest next_volume;
  const unsigned char* last_chunk;
  std::uint32_t last_chunk_size;
};
extern UnpackIo unpack_io;

// The window of WindowSize bytes, the unpacker's own between AllocateWindow
// and ReleaseWindow; it starts as zeros.
struct OutputWindow {
  unsigned char* buffer;
  std::uint32_t write_pos;
  std::uint32_t flush_pos;
};
extern OutputWindow output_window;

// false when there is no memory for it.
bool AllocateWindow();
void ReleaseWindow();

// Sets the stream up for one entry (or one packed comment): its unpacked CRC
// and that of its first part start, the cipher takes the password.
void OpenEntryStream(const EntryStreamSetup& setup);

// The packed bytes of a part that continues in the next volume carry a CRC:
// it starts with each part, ReadPackedData runs it over the part's bytes, and
// the volume switch asks this for the verdict against the part's stored CRC.
inline bool PackedPartIntact(std::uint32_t stored_crc) { return ~unpack_io.packed_crc == stored_crc; }

int ReadPackedData(unsigned char* buffer, unsigned count);
unsigned WriteUnpackedData(const unsigned char* data, unsigned count);
void CopyStored();
void FlushWindow();
