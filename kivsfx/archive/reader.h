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

void OpenArchiveFile();
ArchiveKind DetectArchive();
ArchiveKind RequireArchive();
// Reads count bytes of the archive file from where it stands, by the host's
// file reads: the count read, 0 at its end, -1 when the host fails.
int ReadArchiveBytes(void* buffer, unsigned count);
int ReadFixedHeader(BlockType type);
int NextBlock(bool report_sub_blocks);
void NormalizeEntry();
void ConvertHostAttributes();
std::int32_t FileLength(FileHandle file);
// Moves from right after the main header's fixed bytes to the first block.
void SkipMainHeaderRest();
