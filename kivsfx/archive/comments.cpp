// The archive comment, shown page-like before every command, and the entry
// comments of the listing.
#include "archive/comments.h"

#include <cstring>

#include "checksum/crc32.h"
#include "archive/reader.h"
#include "runtime/console.h"
#include "runtime/run_user.h"
#include "runtime/run_state.h"
#include "unpack/entry_stream.h"
#include "unpack/unpack.h"

// Reads a comment header at the current position; false when there is none to
// speak of (too short, another type, a size below the common header).
static bool ReadCommentHeader() {
  const CommentHeader& c = archive_state.comment;
  return ReadFixedHeader(CommentBlock) >= BlockHeaderSize && c.head_type == CommentBlock &&
         c.head_size >= BlockHeaderSize;
}

static void ShowStoredArchiveComment(unsigned size) {
  ArchiveState& a = archive_state;
  work_buffers.search_buffer = static_cast<unsigned char*>(AllocateMemory(size == 0 ? 1 : size));
  unsigned char* text = work_buffers.search_buffer;
  if (text == nullptr) {
    PrintMessage(NotEnoughMemory);
    return;
  }
  int r = ReadArchiveBytes(text, size);
  unsigned got = r < 0 ? 0 : static_cast<unsigned>(r);
  if (!Crc16Matches(Crc32Update(CrcStart, text, got), a.comment.data_crc) || got != size)
    ConsolePrint("\n%s", GetMessageText(BrokenComment));
  else
    DisplayComment(text, static_cast<int>(size));
  ReleaseMemory(work_buffers.search_buffer);
  work_buffers.search_buffer = nullptr;
}

static void ShowPackedArchiveComment(unsigned size) {
  ArchiveState& a = archive_state;
  if (!AllocateWindow()) {
    PrintMessage(NotEnoughMemory);
    return;
  }
  OpenEntryStream({.archive_in = a.archive_file,
                   .packed_size = size,
                   .unpacked_size = a.comment.unp_size,
                   .more_volumes = 0,
                   .next_volume = nullptr,
                   .output_mode = KeepInMemory,
                   .file_out = 0,
                   .discard = false,
                   .cipher_version = 0,
                   .password = nullptr});
  UnpackEntry(false);
  // A comment is at most 65,535 bytes: it reaches the output in one piece when
  // the decoder finishes.  Bounded decoding may stop a damaged one early, and
  // then its checksum fails.
  const UnpackIo& io = unpack_io;
  if (!Crc16Matches(io.unpacked_crc, a.comment.data_crc) || io.last_chunk == nullptr) {
    ConsolePrint("\n%s", GetMessageText(BrokenComment));
  } else {  // the text lies in the window, which is the comment's own until released
    unsigned char* window = output_window.buffer;
    DisplayComment(window + (io.last_chunk - window), static_cast<int>(io.last_chunk_size));
  }
  ReleaseWindow();
}

void ShowArchiveComment() {
  ArchiveState& a = archive_state;
  if (!a.has_comment) return;
  std::uint32_t p = FileTell(a.archive_file);
  if (ReadCommentHeader()) {
    const CommentHeader& c = a.comment;
    if (!Crc16Matches(a.header_crc, c.head_crc)) {
      ConsolePrint("\n%s\n", GetMessageText(BrokenCommentHeader));
    } else {
      unsigned size = static_cast<std::uint16_t>(c.head_size - CommentHeaderSize);
      ConsolePrint("\n");
      if (c.method == StoredMethod) ShowStoredArchiveComment(size);
      else if (c.unp_ver == SupportedVersion && c.method <= BestMethod) ShowPackedArchiveComment(size);
    }
  }
  FileSeek(a.archive_file, static_cast<std::int32_t>(p), SeekBegin);
}

void ShowEntryComment() {
  ArchiveState& a = archive_state;
  if (!(a.entry.head_flags & EntryHasComment)) return;
  work_buffers.comment_buffer = static_cast<unsigned char*>(AllocateMemory(EntryCommentCapacity));
  unsigned char* text = work_buffers.comment_buffer;
  if (text == nullptr) return;
  ConsolePrint("\n");
  std::uint32_t p = FileTell(a.archive_file);
  const CommentHeader& c = a.comment;
  if (ReadCommentHeader()) {
    if (!Crc16Matches(a.header_crc, c.head_crc)) {
      ConsolePrint("\n%s", GetMessageText(BrokenCommentHeader));
    } else if (c.unp_ver <= SupportedVersion && c.method <= StoredMethod) {
      // A comment larger than its buffer is not read past the buffer's end: its
      // checksum then fails and it is reported as broken.
      unsigned wanted = c.unp_size < EntryCommentCapacity ? c.unp_size : EntryCommentCapacity;
      int r = ReadArchiveBytes(text, wanted);
      unsigned got = r < 0 ? 0 : static_cast<unsigned>(r);
      // Entry comments reach the console as stored, but never with a control
      // sequence that the archive comment would be refused for: a listing must
      // not redefine the user's keys.
      if (got != c.unp_size || !Crc16Matches(Crc32Update(CrcStart, text, got), c.data_crc))
        ConsolePrint("\n%s", GetMessageText(BrokenEntryComment));
      else if (!ScreenComment(text, static_cast<int>(got)))
        WriteConsoleRaw(reinterpret_cast<const char*>(text), FilterComment(text, static_cast<int>(got)));
    }
  }
  FileSeek(a.archive_file, static_cast<std::int32_t>(p), SeekBegin);
  ReleaseMemory(work_buffers.comment_buffer);
  work_buffers.comment_buffer = nullptr;
}

void DisplayComment(unsigned char* text, int length) {
  if (const void* end = std::memchr(text, 0x1A, static_cast<std::size_t>(length)))
    length = static_cast<int>(static_cast<const unsigned char*>(end) - text);
  if (ScreenComment(text, length)) return;
  const RunUser& user = *run_user;
  user.write_comment(reinterpret_cast<const char*>(text), FilterComment(text, length));
  if (!user.page_comment()) AbortRun(NoMessage, UserBreak);
}
