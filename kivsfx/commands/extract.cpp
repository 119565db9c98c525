// The extract and test command: every entry of the archive and of the volumes
// after it, unpacked and judged by its CRC-32.
#include "commands/extract.h"

#include <cstring>

#include "archive/comments.h"
#include "checksum/crc32.h"
#include "archive/reader.h"
#include "archive/volumes.h"
#include "commands/output_files.h"
#include "runtime/console.h"
#include "runtime/run_user.h"
#include "runtime/run_state.h"
#include "unpack/entry_stream.h"
#include "unpack/unpack.h"

namespace {
struct ExtractCounts {
  std::int32_t processed_count;
  std::int32_t error_count;
  PasswordMode password_mode;
};
}  // namespace

static bool IsDriveDesignation(const char* p) {
  return ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
}

bool MakeRelativePath(const char* name, char* path) {
  // Drive designations and separators in front go, however many and however
  // mixed ("C:C:\x", "\C:\x", "/C:/x"): what is left starts with a name.
  const char* p = name;
  for (;;) {
    if (IsDriveDesignation(p)) p += 2;
    else if (IsPathSeparator(*p)) p++;
    else break;
  }
  std::strncpy(path, p, PathCapacity - 1);
  path[PathCapacity - 1] = '\0';
  if (path[0] == '\0') return true;
  // A ".." component anywhere (between two separators, first or last), or a
  // component the host would turn into another name or a device.
  for (const char* c = path; *c != '\0';) {
    const char* end = c;
    while (*end != '\0' && !IsPathSeparator(*end)) end++;
    int length = static_cast<int>(end - c);
    if (length == 2 && c[0] == '.' && c[1] == '.') return true;
    if (!IsCreatableComponent(c, length)) return true;
    c = *end == '\0' ? end : end + 1;
  }
  return false;
}

static void SetWarning(ExtractCounts& counts) {
  counts.error_count++;
  run_state.exit_code = Warning;
}

// Asks for the password of an encrypted entry, or whether to keep the current one.
static void ObtainPassword(ExtractCounts& counts, const RunUser& user) {
  const ArchiveState& a = archive_state;
  if (run_state.password[0] == '\0') {
    if (!user.ask_password(a.entry.name)) AbortRun(NoMessage, UserBreak);
    counts.password_mode = a.solid ? Reuse : Confirm;
    return;
  }
  if (counts.password_mode != Confirm) return;
  Answer choice = user.ask_keep_password(a.entry.name);
  if (choice == AnswerNo) {
    if (!user.ask_password(a.entry.name)) AbortRun(NoMessage, UserBreak);
  } else if (choice == AnswerAll) {
    counts.password_mode = Reuse;
  }
  // Oui, no match, or no answer that can be read: the current password serves.
}

static void ExtractEntry(ExtractCounts& counts) {
  ArchiveState& a = archive_state;
  const bool extracting = run_state.command == ExtractCommand;
  const EntryHeader& e = a.entry;

  // Read by the walk over the blocks once the entry is done: whether it goes
  // on in the next volume.
  unpack_io.more_volumes = e.head_flags & EntryToNext;
  FileSeek(a.archive_file, static_cast<std::int32_t>(static_cast<std::uint32_t>(a.next_block_pos) - e.pack_size),
           SeekBegin);
  OutputMode output_mode = WriteOutput;
  bool proceed = false, decode_only = false;

  bool done = false;
  // A continued part, and an entry the run was not asked for, are passed over
  // silently; in a solid archive they are decoded, for the entries after them.
  const RunUser& user = *run_user;
  if ((e.head_flags & EntryFromPrevious) || !user.entry_wanted(e.name)) {
    if (!a.solid) done = true;
    else decode_only = true;
  }
  // A header that fails its check is taken as it reads, since most of it may
  // well be sound; but the run no longer ends as if all were well.
  if (a.entry_broken) SetWarning(counts);
  char output_path[PathCapacity];
  bool outside = false;
  if (!done) {
    if (e.head_flags & EntryEncrypted) ObtainPassword(counts, user);
    outside = MakeRelativePath(e.name, output_path);
    proceed = !decode_only;
    if (e.unp_ver != SupportedVersion) {
      PrintMessage(UnknownMethod, ShownName(e.name));
      proceed = false;
      SetWarning(counts);
    }
    if (e.attr & AttrVolumeLabel) {
      FileSeek(a.archive_file, a.next_block_pos, SeekBegin);
      return;
    }
    if (e.attr & AttrDirectory) {
      if (decode_only) {
        PrintMessage(OmitFolderLine, ShownName(e.name));
      } else {
        counts.processed_count++;
        if (!extracting) {
          PrintMessage(TestFolderLine, ShownName(e.name));
        } else if (outside) {
          PrintMessage(CannotCreateFolder, ShownName(e.name));
          SetWarning(counts);
        } else if (!ExtractDirectoryEntry(output_path, e.attr)) {
          SetWarning(counts);
        }
      }
      FileSeek(a.archive_file, a.next_block_pos, SeekBegin);
      return;
    }
    if (!extracting && proceed) output_mode = TestOutput;
    if (extracting && proceed) {
      bool skipped = false;
      run_state.output_file = outside ? 0 : CreateOutputFile(output_path, &skipped);
      if (run_state.output_file == 0) {
        if (!skipped) {
          PrintMessage(CannotCreate, ShownName(output_path));
          SetWarning(counts);
        }
        proceed = false;
      }
    }
    // In a solid archive every file entry is decoded, whatever becomes of its
    // output, so that the entries after it find the decoder state they expect.
    if (!proceed && a.solid) {
      decode_only = true;
      output_mode = TestOutput;
      proceed = true;
    }
  }
  if (proceed) {
    if (!decode_only) counts.processed_count++;
    if (decode_only) PrintMessage(OmitEntryLine, ShownName(e.name));
    else if (extracting) PrintMessage(ExtractEntryLine, ShownName(output_path));
    else PrintMessage(TestEntryLine, ShownName(e.name));

    const bool encrypted = (e.head_flags & EntryEncrypted) != 0;
    OpenEntryStream({.archive_in = a.archive_file,
                     .packed_size = e.pack_size,
                     .unpacked_size = static_cast<std::int32_t>(e.unp_size),
                     .more_volumes = e.head_flags & EntryToNext,
                     .next_volume = SwitchToNextVolume,
                     .output_mode = output_mode,
                     .file_out = run_state.output_file,
                     .discard = decode_only,
                     .cipher_version = run_state.password[0] != '\0' && encrypted ? e.unp_ver : 0,
                     .password = run_state.password});
    if (e.method == StoredMethod) CopyStored();
    else UnpackEntry((e.head_flags & EntrySolid) != 0);

    // The entry may have moved on to further volumes: e now describes its last part.
    if (a.archive_file != 0) FileSeek(a.archive_file, a.next_block_pos, SeekBegin);
    const bool crc_failed = ~unpack_io.unpacked_crc != e.file_crc;
    // A written file is finished first: its line ends with Ok only once the
    // file stands under its name.
    bool placed = true;
    if (output_mode != TestOutput) placed = FinishOutputFile(run_state.output_file, output_path, crc_failed);
    if (!decode_only) {
      if (crc_failed) {
        if (encrypted) PrintMessage(EncryptedCrcFailed, ShownName(e.name));
        else ConsolePrint("\n%-20s - %s", ShownName(e.name), GetMessageText(CrcFailed));
        run_state.exit_code = CrcError;
        counts.error_count++;
      } else if (placed) {
        PrintMessage(EntryOk);
      } else {
        PrintMessage(CannotCreate, ShownName(output_path));
        SetWarning(counts);
      }
    }
  }
  if (a.archive_file == 0) AbortRun(NoMessage, FatalError);  // a volume switch inside the entry failed
  if (!proceed) FileSeek(a.archive_file, a.next_block_pos, SeekBegin);
}

void RunExtract() {
  OpenArchiveFile();
  ExtractOpenArchive();
}

void ExtractOpenArchive() {
  ArchiveState& a = archive_state;
  RequireArchive();
  PrintMessage(run_state.command == TestCommand ? TestingArchive : ExtractingArchive, a.archive_name);
  ShowArchiveComment();
  if (!AllocateWindow()) AbortRun(Memory, MemoryError);
  // The window starts as zeros, so that a damaged archive whose first entry
  // claims to go on from a solid predecessor decodes over zeros, never over
  // what the heap held.
  SkipMainHeaderRest();
  unpack_io.more_volumes = 0;
  ExtractCounts counts = {0, 0, NotAsked};

  for (;;) {
    if (NextBlock(true) == 0) {
      if (unpack_io.more_volumes == 0) break;
      if (!SwitchToNextVolume(false)) AbortRun(NoMessage, FatalError);
    } else if (a.block_type == SubBlock) {
      FileSeek(a.archive_file, a.next_block_pos, SeekBegin);
      continue;
    }
    ConvertHostAttributes();
    ExtractEntry(counts);
  }

  ReleaseWindow();
  CloseFileOrAbort(a.archive_file);
  if (counts.processed_count == 0) {
    PrintMessage(NothingToExtract);
    run_state.exit_code = Warning;
  } else if (counts.error_count == 0) {
    PrintMessage(AllOk);
  } else {
    PrintMessage(ErrorTotal, counts.error_count);
  }
  if (counts.password_mode != NotAsked) WipePassword();
}
