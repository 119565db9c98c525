// The archive comment, shown page-like before every command, and the entry
// comments of the listing.
#include "archive/comments.h"

#include <cstring>

#include "checksum/crc32.h"
#include "archive/reader.h"
#include "runtime/console.h"
#include "runtime/prompts.h"
#include "runtime/run_state.h"
#include "platform/console_io.h"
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
  int r = ReadArchive(text, size);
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
      int r = ReadArchive(text, wanted);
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
  WriteConsoleRaw(reinterpret_cast<const char*>(text), FilterComment(text, length));
  PrintMessage(PressEnterOrQuit);
  char line[LineCapacity];
  ReadConsoleLine(line);
  if (UpperOem(static_cast<unsigned char>(line[0])) == 'Q') AbortRun(NoMessage, UserBreak);
}

static bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Refuses a comment that holds a console control sequence able to redefine
// keys or answer back: ESC '[' with a double quote before its final letter, or
// ending with 'P' or 'p'.  A sequence cut by the end of the text is refused too.
bool ScreenComment(const unsigned char* text, int length) {
  for (int i = 0; i + 1 < length; i++) {
    if (text[i] != 0x1B || text[i + 1] != '[') continue;
    int j = i + 2;
    for (; j < length && !IsAsciiLetter(text[j]); j++)
      if (text[j] == '"') return true;
    if (j == length) return true;
    if (text[j] == 'P' || text[j] == 'p') return true;
  }
  return false;
}

// The control code of the character at i (-1 for none) and its size.  A lone
// byte 0x80-0x9F is taken for the C1 control of its value, as a terminal set
// for 8-bit controls would take it; other bytes that form no character are
// left for the terminal to show as it can.
static int ControlAt(const unsigned char* text, int length, int i, int* size) {
  ConsoleChar c = ConsoleCharAt(reinterpret_cast<const char*>(text) + i, length - i);
  *size = c.size;
  if (c.control != NotACharacter) return c.control;
  return text[i] <= 0x9F ? text[i] : -1;
}

// Where a control string (OSC, DCS, SOS, PM, APC) that starts at i ends: after
// its BEL, its ST (ESC '\\' or the C1 code) or the end of the text.
static int SkipControlString(const unsigned char* text, int length, int i) {
  while (i < length) {
    int size;
    int code = ControlAt(text, length, i, &size);
    i += size;
    if (code == 0x07 || code == 0x9C) break;
    if (code == 0x1B && i < length && text[i] == '\\') return i + 1;
  }
  return i;
}

// Where a control sequence whose parameters start at i ends: parameter bytes
// 0x30-0x3F, intermediate bytes 0x20-0x2F, one final byte 0x40-0x7E.  colour:
// whether it is a colour setting and nothing else (digits and ';', then 'm').
static int SkipControlSequence(const unsigned char* text, int length, int i, bool* colour) {
  bool plain_parameters = true;
  for (; i < length && text[i] >= 0x30 && text[i] <= 0x3F; i++)
    if (!((text[i] >= '0' && text[i] <= '9') || text[i] == ';')) plain_parameters = false;
  int parameters_end = i;
  while (i < length && text[i] >= 0x20 && text[i] <= 0x2F) i++;
  bool final = i < length && text[i] >= 0x40 && text[i] <= 0x7E;
  *colour = final && plain_parameters && i == parameters_end && text[i] == 'm';
  return final ? i + 1 : i;
}

int FilterComment(unsigned char* text, int length) {
  int out = 0;
  for (int i = 0; i < length;) {
    int from = i, size;
    int code = ControlAt(text, length, i, &size);
    i += size;
    bool keep = code < 0 || code == '\n' || code == '\t' || (code == '\r' && i < length && text[i] == '\n');
    if (code == 0x1B && i < length) {
      unsigned char next = text[i];
      if (next == '[') {
        i = SkipControlSequence(text, length, i + 1, &keep);
      } else if (next == ']' || next == 'P' || next == 'X' || next == '^' || next == '_') {
        i = SkipControlString(text, length, i + 1);
      } else {
        // Other escapes: intermediate bytes, then one final byte.
        while (i < length && text[i] >= 0x20 && text[i] <= 0x2F) i++;
        if (i < length && text[i] >= 0x30 && text[i] <= 0x7E) i++;
      }
    } else if (code == 0x9B) {
      bool colour;
      i = SkipControlSequence(text, length, i, &colour);
    } else if (code == 0x9D || code == 0x90 || code == 0x98 || code == 0x9E || code == 0x9F) {
      i = SkipControlString(text, length, i);
    }
    if (!keep) continue;
    std::memmove(text + out, text + from, static_cast<std::size_t>(i - from));
    out += i - from;
  }
  return out;
}
