// Finding the archive in its file and walking its blocks.
#pragma once
#include <cstdint>

#include "archive/format.h"
#include "archive/volume_names.h"  // ArchiveNameCapacity
#include "platform/files.h"

enum ArchiveKind : int {
  NoArchive = 0,
  PlainArchive = 1,   // the marker at the start, not a volume
  VolumeArchive = 2,  // a volume of a multi-volume set
  SfxArchive = 3,     // the marker found by the search, not a volume
};

constexpr unsigned SearchBufferSize = 0x40000;

struct ArchiveState {
  FileHandle archive_file;
  char archive_name[ArchiveNameCapacity];
  int drive_index;
  ArchiveKind kind;
  std::int32_t sfx_offset;
  MainHeader main;
  bool solid;
  bool has_comment;
  bool main_broken;
  EntryHeader entry;
  bool entry_broken;  // the entry's header fails its check: read as it stands
  CommentHeader comment;
  std::uint32_t header_crc;
  std::int32_t block_pos;
  std::int32_t next_block_pos;
  std::uint8_t block_type;
};
extern ArchiveState archive_state;

// Opens the archive named archive_name, or ends the run; the handle is the
// archive layer's, closed by the fatal end (HoldArchiveHandle).
void OpenArchiveFile();
// The open archive ends at archive_end, where a signed program's certificate
// table begins (platform/pe_image.h); 0: at the file's end.  Each start-up
// finds it once: the module from its own image, kivpack from the file's head.
// A Windows program is signed after its archive is appended: the signature
// goes into a certificate table at the end of the file, which it does not
// cover itself, so anyone may change that table without breaking the
// signature.  Nothing is ever taken from it: the archive ends where it begins.
inline void EndArchiveAt(std::uint32_t archive_end) {
  if (archive_end != 0) EndFileAt(archive_state.archive_file, archive_end);
}
ArchiveKind DetectArchive();
ArchiveKind RequireArchive();
// Reads count bytes of the archive file from where it stands, by the host's
// file reads: the count read, 0 at its end, -1 when the host fails.
int ReadArchiveBytes(void* buffer, unsigned count);
int ReadFixedHeader(BlockType type);
// Reads the next file block's header and name into entry, the blocks of other
// types passed over; 0 at the archive's end or a block that cannot be.
int NextBlock();
void NormalizeEntry();
void ConvertHostAttributes();
std::int32_t FileLength(FileHandle file);
// Moves from right after the main header's fixed bytes to the first block.
void SkipMainHeaderRest();
