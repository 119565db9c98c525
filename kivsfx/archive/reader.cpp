// Finding the archive in its file and walking its blocks.
#include "archive/reader.h"

#include <cstring>

#include "checksum/crc32.h"
#include "runtime/console.h"
#include "runtime/run_state.h"
#include "platform/console_io.h"

// The one archive a run has open. DetectArchive, NextBlock and the comment reader all fill it, so
// each call overwrites what the one before it left.
ArchiveState archive_state;

void OpenArchiveFile() {
  ArchiveState& a = archive_state;
  a.archive_file = OpenFile(a.archive_name, "rb");
  // The archive layer owns the handle; the fatal end closes it through this.
  HoldArchiveHandle(&a.archive_file);
  if (a.archive_file == 0) {
    PrintMessage(CannotOpen, a.archive_name);
    AbortRun(NoMessage, OpenError);
  }
}

int ReadArchiveBytes(void* buffer, unsigned count) { return FileRead(buffer, 1, count, archive_state.archive_file); }

// Compared in two pieces, since the seven bytes are kept apart in the program itself.
static bool IsMarker(const unsigned char* p) {
  return p[0] == MarkerFirst && std::memcmp(p + 1, MarkerTail, sizeof MarkerTail) == 0;
}

// Byte images of the fixed parts as last read: a short read leaves the bytes
// after it as they were.
static unsigned char main_image[MainHeaderSize];
static unsigned char entry_image[EntryHeaderSize];
static unsigned char comment_image[CommentHeaderSize];

static void DecodeCommon(const unsigned char* p, std::uint16_t& crc, std::uint8_t& type, std::uint16_t& flags,
                         std::uint16_t& size) {
  crc = GetLe16(p + HeadCrcAt);
  type = p[HeadTypeAt];
  flags = GetLe16(p + HeadFlagsAt);
  size = GetLe16(p + HeadSizeAt);
}

// Reads a header's fixed part into its byte image, then decodes it. The result is the number of
// bytes read, with a failed read counted as 0, so callers must check it before relying on the
// fields.
int ReadFixedHeader(BlockType type) {
  ArchiveState& a = archive_state;
  unsigned char* image = type == MainBlock ? main_image : type == FileBlock ? entry_image : comment_image;
  // Main and comment headers are both 13 bytes, so one size serves both.
  unsigned size = type == FileBlock ? EntryHeaderSize : MainHeaderSize;
  int r = ReadArchiveBytes(image, size);
  if (r < 0) r = 0;
  // The sum starts after the two bytes of head_crc, which cannot cover themselves. For file blocks
  // NextBlock carries it on over the name.
  a.header_crc = Crc32Update(CrcStart, image + HeadTypeAt, size - HeadTypeAt);
  if (type == MainBlock) {
    MainHeader& m = a.main;
    DecodeCommon(image, m.head_crc, m.head_type, m.head_flags, m.head_size);
    m.reserved16 = GetLe16(image + MainReserved16At);
    m.reserved32 = GetLe32(image + MainReserved32At);
  } else if (type == FileBlock) {
    EntryHeader& e = a.entry;
    DecodeCommon(image, e.head_crc, e.head_type, e.head_flags, e.head_size);
    e.pack_size = GetLe32(image + PackSizeAt);
    e.unp_size = GetLe32(image + UnpSizeAt);
    e.host_os = image[HostOsAt];
    e.file_crc = GetLe32(image + FileCrcAt);
    e.ftime = GetLe32(image + FileTimeAt);
    e.unp_ver = image[UnpVerAt];
    e.method = image[MethodAt];
    e.name_size = GetLe16(image + NameSizeAt);
    e.attr = GetLe32(image + AttrAt);
    // Not a stored field: zero tells ConvertHostAttributes that this header's mode has not been
    // taken yet.
    e.unix_mode = 0;
  } else {
    CommentHeader& c = a.comment;
    DecodeCommon(image, c.head_crc, c.head_type, c.head_flags, c.head_size);
    c.unp_size = GetLe16(image + CommentUnpSizeAt);
    c.unp_ver = image[CommentUnpVerAt];
    c.method = image[CommentMethodAt];
    c.data_crc = GetLe16(image + CommentDataCrcAt);
  }
  return r;
}

// Finds the marker in the first 256 KB after the file's first seven bytes: a
// candidate counts when the marker is followed, two bytes on, by the type of a
// main header.
static bool SearchMarker() {
  ArchiveState& a = archive_state;
  work_buffers.search_buffer = static_cast<unsigned char*>(AllocateMemory(SearchBufferSize));
  unsigned char* buffer = work_buffers.search_buffer;
  if (buffer == nullptr) AbortRun(Memory, MemoryError);
  // DetectArchive has already read seven bytes, so buffer[0] is byte 7 of the file: a marker at i
  // = 5 gives sfx_offset 12.
  std::int32_t base = MarkerSize;
  int r = ReadArchiveBytes(buffer, SearchBufferSize - 1);
  unsigned n = r < 0 ? 0 : static_cast<unsigned>(r);
  bool found = false;
  for (unsigned i = 0; i + 10 <= n; i++) {
    // A candidate needs ten bytes, the marker and the header up to its type, so the last start
    // tried is n - 10. With n = 10 and i = 0 the length is 1.
    const void* k = std::memchr(buffer + i, MarkerFirst, n - 9 - i);
    if (k == nullptr) break;
    i = static_cast<unsigned>(static_cast<const unsigned char*>(k) - buffer);
    if (IsMarker(buffer + i) && buffer[i + 9] == MainBlock) {
      a.sfx_offset = base + static_cast<std::int32_t>(i);
      unsigned char marker[MarkerSize];
      // Reads the marker again to leave the file right after the main header's fixed bytes, where
      // it also stands when the marker opens the file.
      FileSeek(a.archive_file, a.sfx_offset, SeekBegin);
      ReadArchiveBytes(marker, MarkerSize);
      ReadFixedHeader(MainBlock);
      found = true;
      break;
    }
  }
  ReleaseMemory(work_buffers.search_buffer);
  work_buffers.search_buffer = nullptr;
  return found;
}

ArchiveKind DetectArchive() {
  ArchiveState& a = archive_state;
  // Runs again for each volume, so nothing of the previous one may remain.
  a.solid = a.has_comment = a.main_broken = false;
  a.kind = NoArchive;
  a.sfx_offset = 0;
  unsigned char marker[MarkerSize];
  if (ReadArchiveBytes(marker, MarkerSize) != MarkerSize) return NoArchive;
  if (IsMarker(marker)) {
    if (ReadFixedHeader(MainBlock) != MainHeaderSize) return NoArchive;
    a.kind = (a.main.head_flags & ArcVolume) ? VolumeArchive : PlainArchive;
  } else {
    if (!SearchMarker()) return NoArchive;
    // The volume flag outranks the search: a self-extracting volume is a VolumeArchive, not an
    // SfxArchive.
    a.kind = (a.main.head_flags & ArcVolume) ? VolumeArchive : SfxArchive;
  }
  // A failed check is shown and noted but does not change the kind returned; RequireArchive ends
  // the run on it.
  if (!Crc16Matches(a.header_crc, a.main.head_crc)) {
    ConsolePrint("\n\n%s", GetMessageText(BrokenArchiveHeader));
    a.main_broken = true;
  }
  a.solid = (a.main.head_flags & ArcSolid) != 0;
  a.has_comment = (a.main.head_flags & ArcComment) != 0;
  return a.kind;
}

ArchiveKind RequireArchive() {
  ArchiveState& a = archive_state;
  if (DetectArchive() == NoArchive) {
    PrintMessage(BadArchive, a.archive_name);
    AbortRun(NoMessage, FatalError);
  }
  if (a.main_broken) AbortRun(NoMessage, CrcError);
  return a.kind;
}

void SkipMainHeaderRest() {
  // The seek is relative, so it must come before anything else moves the file. A head_size of 13
  // moves nothing.
  FileSeek(archive_state.archive_file, archive_state.main.head_size - MainHeaderSize, SeekCurrent);
}

// Measures by seeking to the end, then puts the position back, so a walk in progress is not
// disturbed.
std::int32_t FileLength(FileHandle file) {
  std::uint32_t position = FileTell(file);
  FileSeek(file, 0, SeekEnd);
  std::uint32_t length = FileTell(file);
  FileSeek(file, static_cast<std::int32_t>(position), SeekBegin);
  return static_cast<std::int32_t>(length);
}

static bool IsZero(const unsigned char* bytes, int count) {
  while (count > 0)
    if (bytes[--count] != 0) return false;
  return true;
}

int NextBlock() {
  ArchiveState& a = archive_state;
  EntryHeader& e = a.entry;
  // The loop decodes blocks of every type into entry. At the archive's end the previous entry is
  // put back, because SwitchToNextVolume still needs its name, checksum and version.
  const EntryHeader kept = e;
  int r;
  for (;;) {
    a.block_pos = static_cast<std::int32_t>(FileTell(a.archive_file));
    r = ReadFixedHeader(FileBlock);
    // Fewer zero bytes than a block header after the last block are the
    // padding that signing a program puts before its certificate table: the
    // archive ends there, as it does at the end of the file.
    if (r > 0 && r < BlockHeaderSize && IsZero(entry_image, r)) r = 0;
    if (r > 0) {
      if (e.head_size < BlockHeaderSize) return 0;
      // Added unsigned, so that a huge pack_size wraps instead of overflowing a signed value. A
      // block at 100 with head_size 40 and pack_size 1000 puts the next one at 1140.
      std::uint32_t next = static_cast<std::uint32_t>(a.block_pos) + e.head_size;
      // pack_size lies at offset 7, where any block with this flag keeps its data size, so it
      // serves for other types too.
      if (e.head_flags & HasDataSize) next += e.pack_size;
      a.next_block_pos = static_cast<std::int32_t>(next);
      // Each block must end after it starts; otherwise damaged sizes could send the walk back over
      // the same blocks forever.
      if (a.next_block_pos <= a.block_pos) return 0;
    } else {
      // next_block_pos still belongs to the last block read: a file shorter than that has lost
      // part of that block's data.
      if (FileLength(a.archive_file) < a.next_block_pos) ConsolePrint("\n%s", GetMessageText(UnexpectedEnd));
      break;
    }
    if (e.head_type == FileBlock) break;
    FileSeek(a.archive_file, a.next_block_pos, SeekBegin);
  }
  a.block_type = e.head_type;
  if (r > 0 && e.head_type == FileBlock) {
    // Leaves room for the terminating zero. The next block is found from head_size, so shortening
    // the name does not upset the walk.
    if (e.name_size > NameCapacity - 1) e.name_size = NameCapacity - 1;
    int got = ReadArchiveBytes(e.name, e.name_size);
    e.name[got < 0 ? 0 : got] = '\0';
    // The header's checksum covers the name as stored, so this must come before NormalizeEntry
    // rewrites it.
    a.header_crc = Crc32Update(a.header_crc, e.name, got < 0 ? 0 : static_cast<unsigned>(got));
    a.entry_broken = !Crc16Matches(a.header_crc, e.head_crc);
    if (a.entry_broken) ConsolePrint("\n%s - %s\n", ShownName(e.name), GetMessageText(BrokenEntryHeader));
    NormalizeEntry();
    return r + e.name_size;
  }
  e = kept;
  // Back to where the failed read began, so the padding or end found there is not consumed.
  FileSeek(a.archive_file, a.block_pos, SeekBegin);
  return r;
}

void NormalizeEntry() {
  EntryHeader& e = archive_state.entry;
  // An unknown host's attributes cannot be interpreted, so only directory or file is kept. Its
  // name is then converted below like an MS-DOS one.
  if (e.host_os > HostBeOs) {
    e.host_os = HostMsDos;
    e.attr = IsDirectoryEntry(e) ? AttrDirectory : AttrArchive;
  }
  for (char* p = e.name; *p != '\0'; p++)
    if (*p == '/') *p = '\\';
  // Names made on DOS-family hosts are in code page 850; the console may use
  // another character set.
  if (e.host_os <= HostWin32) ConvertDosName(e.name, sizeof e.name);
}

void ConvertHostAttributes() {
  EntryHeader& e = archive_state.entry;
  // Lower host numbers already carry DOS attributes.
  if (e.host_os < HostUnix) return;
  // Called again for a part taken up in a new volume: the mode is kept once.
  if ((e.host_os == HostUnix || e.host_os == HostBeOs) && e.unix_mode == 0) e.unix_mode = UnixModeValid | (e.attr & 0777);
  // Replaces attr only after the mode is taken from it: a file with attr 0100644 keeps 0644 in
  // unix_mode and gets AttrArchive here.
  e.attr = IsDirectoryEntry(e) ? AttrDirectory : AttrArchive;
}
