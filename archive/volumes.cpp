// Moving from one volume of a multi-volume archive to the next.
#include "archive/volumes.h"

#include <cstring>

#include "checksum/crc32.h"
#include "archive/reader.h"
#include "runtime/console.h"
#include "runtime/prompts.h"
#include "runtime/run_state.h"
#include "unpack/entry_stream.h"

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// setup.exe, setup.k00, setup.k01, ... setup.k99, setup.l00.  Only a '.' in
// the file name counts, never one in a directory name: a program without an
// extension in a folder such as v1.2 still gets its own volume names.
bool AdvanceVolumeName() {
  char* name = archive_state.archive_name;
  std::size_t length = std::strlen(name);
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; i++)
    if (name[i] == '/' || name[i] == '\\' || name[i] == ':') start = i + 1;
  char* dot = std::strrchr(name + start, '.');
  if (dot == nullptr) {
    // Room for ".kiv" and then for the digits; a name too long for them is
    // shortened rather than written past its buffer.
    if (length + 4 >= ArchiveNameCapacity) length = ArchiveNameCapacity - 5;
    std::memcpy(name + length, ".kiv", 5);
    dot = name + length;
  } else if (EqualsNoCase(dot + 1, "exe")) {
    std::memcpy(dot + 1, "kiv", 4);
  }
  char* e = dot + 1;  // e[0], e[1], e[2]: the three characters of the extension
  if (e[0] != '\0' && IsDigit(e[1]) && IsDigit(e[2])) {
    for (char* c = e + 2;; c--) {
      if (*c != '9') {
        (*c)++;
        break;
      }
      if (c - 1 == dot) {
        *c = 'A';
        break;
      }
      *c = '0';
    }
  } else {
    if (e[0] == '\0') {
      // No character after the '.': the extension becomes "00" behind it.
      if (dot + 3 >= name + ArchiveNameCapacity) return false;
      std::memcpy(e, "00", 3);
      return true;
    }
    if (e + 3 >= name + ArchiveNameCapacity) return false;
    std::memcpy(e + 1, "00", 3);
  }
  return true;
}

bool SwitchToNextVolume(bool show_continue) {
  ArchiveState& a = archive_state;
  UnpackIo& io = unpack_io;
  CloseFileOrAbort(a.archive_file);
  io.archive_in = 0;
  const EntryHeader& finished = a.entry;
  if ((run_state.command == 'X' || run_state.command == 'T') && finished.unp_ver >= SupportedVersion &&
      finished.file_crc != 0xFFFFFFFF && ~io.packed_crc != finished.file_crc)
    PrintMessage(VolumeDataCrcFailed, ShownName(finished.name), a.archive_name);
  if (!AdvanceVolumeName()) {
    // A name too long to take the volume digits names no further volume.
    PrintMessage(VolumeNotFound, a.archive_name);
    return false;
  }
  while ((a.archive_file = OpenFile(a.archive_name, "rb")) == 0) {
    if (a.drive_index == -1 || !IsRemovableDrive(a.drive_index)) {
      PrintMessage(VolumeNotFound, a.archive_name);
      return false;
    }
    AskInsertDisk();
  }
  io.archive_in = a.archive_file;
  if (DetectArchive() == NoArchive) {
    PrintMessage(BadArchive, a.archive_name);
    return false;
  }
  if (run_state.command == 'T') PrintMessage(TestingVolume, a.archive_name);
  else if (run_state.command == 'X') PrintMessage(ExtractingVolume, a.archive_name);
  SkipMainHeaderRest();
  // The continuing part is the volume's first file block.  A volume without
  // one continues nothing: taking the previous part's header for it would
  // read that part again.
  if (NextBlock(false) == 0) {
    PrintMessage(BadArchive, a.archive_name);
    return false;
  }
  ConvertHostAttributes();
  if (show_continue) PrintMessage(ContinuedEntryLine, ShownName(a.entry.name));
  io.more_volumes = a.entry.head_flags & EntryToNext;
  FileSeek(a.archive_file, static_cast<std::int32_t>(static_cast<std::uint32_t>(a.next_block_pos) - a.entry.pack_size),
           SeekBegin);
  io.packed_left = a.entry.pack_size;
  io.packed_crc = CrcStart;
  return true;
}

void AskInsertDisk() {
  PrintMessage(InsertDisk, archive_state.archive_name);
  // Quitter, or no answer that can ever be read: the run ends.
  int choice = AskChoice(GetMessageText(AnswersContinueQuit));
  if (choice == 2 || choice == NoAnswer) AbortRun(NoMessage, UserBreak);
}
