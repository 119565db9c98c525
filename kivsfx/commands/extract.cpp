// The extract and test command: every entry of the archive and of the volumes
// after it, unpacked and judged by its CRC-32.
#include "commands/extract.h"

#include <cstring>

#include "archive/comments.h"
#include "checksum/crc32.h"
#include "archive/reader.h"
#include "archive/volumes.h"
#include "archive/walk.h"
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
  // The entry just done goes on in the next volume: the walk moves there.
  bool entry_goes_on;
};

// What becomes of a file entry: where it goes, and how its data is read.
struct EntryPlan {
  OutputMode output_mode;
  bool proceed;      // its data is read
  bool decode_only;  // read for the entries after it in a solid archive, and shown as omitted
  char output_path[PathCapacity];
};
}  // namespace

static ExtractCounts counts;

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

static void SetWarning() {
  counts.error_count++;
  run_state.exit_code = Warning;
}

// Asks for the password of an encrypted entry, or whether to keep the current one.
static void ObtainPassword(const RunUser& user) {
  const ArchiveState& a = archive_state;
  if (run_state.password[0] == '\0') {
    if (!user.ask_password(a.entry.name, run_state.password)) AbortRun(NoMessage, UserBreak);
    counts.password_mode = a.solid ? Reuse : Confirm;
    return;
  }
  if (counts.password_mode != Confirm) return;
  Answer choice = user.ask_keep_password(a.entry.name);
  if (choice == AnswerNo) {
    if (!user.ask_password(a.entry.name, run_state.password)) AbortRun(NoMessage, UserBreak);
  } else if (choice == AnswerAll) {
    counts.password_mode = Reuse;
  }
  // Oui, no match, or no answer that can be read: the current password serves.
}

// A folder entry: made, or shown as tested or omitted.
static void ExtractFolder(EntryPlan& plan, bool outside) {
  const EntryHeader& e = archive_state.entry;
  if (plan.decode_only) {
    PrintMessage(OmitFolderLine, ShownName(e.name));
    return;
  }
  counts.processed_count++;
  if (run_state.command != ExtractCommand) {
    PrintMessage(TestFolderLine, ShownName(e.name));
  } else if (outside) {
    PrintMessage(CannotCreateFolder, ShownName(e.name));
    SetWarning();
  } else if (!ExtractDirectoryEntry(plan.output_path, e.attr)) {
    SetWarning();
  }
}

// Decides what becomes of the entry: false when it is done with already (a
// volume label, a folder, or an entry passed over).
static bool PlanEntry(EntryPlan& plan) {
  const ArchiveState& a = archive_state;
  const EntryHeader& e = a.entry;
  const bool extracting = run_state.command == ExtractCommand;
  const RunUser& user = *run_user;
  plan.output_mode = WriteOutput;
  plan.decode_only = false;
  // A continued part, and an entry the run was not asked for, are passed over
  // silently; in a solid archive they are decoded, for the entries after them.
  bool passed_over = (e.head_flags & EntryFromPrevious) || !user.entry_wanted(e.name);
  if (passed_over) plan.decode_only = a.solid;
  // A header that fails its check is taken as it reads, since most of it may
  // well be sound; but the run no longer ends as if all were well.
  if (a.entry_broken) SetWarning();
  if (passed_over && !a.solid) return false;
  if (e.head_flags & EntryEncrypted) ObtainPassword(user);
  bool outside = MakeRelativePath(e.name, plan.output_path);
  plan.proceed = !plan.decode_only;
  if (e.unp_ver != SupportedVersion) {
    PrintMessage(UnknownMethod, ShownName(e.name));
    plan.proceed = false;
    SetWarning();
  }
  if (e.attr & AttrVolumeLabel) return false;
  if (e.attr & AttrDirectory) {
    ExtractFolder(plan, outside);
    return false;
  }
  if (!extracting && plan.proceed) plan.output_mode = TestOutput;
  if (extracting && plan.proceed) {
    bool skipped = false;
    run_state.output_file = outside ? 0 : CreateOutputFile(plan.output_path, &skipped);
    if (run_state.output_file == 0) {
      if (!skipped) {
        PrintMessage(CannotCreate, ShownName(plan.output_path));
        SetWarning();
      }
      plan.proceed = false;
    }
  }
  // In a solid archive every file entry is decoded, whatever becomes of its
  // output, so that the entries after it find the decoder state they expect.
  if (!plan.proceed && a.solid) {
    plan.decode_only = true;
    plan.output_mode = TestOutput;
    plan.proceed = true;
  }
  return plan.proceed;
}

static void ExtractEntry() {
  ArchiveState& a = archive_state;
  const EntryHeader& e = a.entry;
  EntryPlan plan;
  if (!PlanEntry(plan)) return;
  if (!plan.decode_only) counts.processed_count++;
  if (plan.decode_only) PrintMessage(OmitEntryLine, ShownName(e.name));
  else if (run_state.command == ExtractCommand) PrintMessage(ExtractEntryLine, ShownName(plan.output_path));
  else PrintMessage(TestEntryLine, ShownName(e.name));

  const bool encrypted = (e.head_flags & EntryEncrypted) != 0;
  FileSeek(a.archive_file, static_cast<std::int32_t>(static_cast<std::uint32_t>(a.next_block_pos) - e.pack_size),
           SeekBegin);
  OpenEntryStream({.archive_in = a.archive_file,
                   .packed_size = e.pack_size,
                   .unpacked_size = static_cast<std::int32_t>(e.unp_size),
                   .more_volumes = e.head_flags & EntryToNext,
                   .next_volume = NextPackedPart,
                   .output_mode = plan.output_mode,
                   .file_out = run_state.output_file,
                   .discard = plan.decode_only,
                   .cipher_version = run_state.password[0] != '\0' && encrypted ? e.unp_ver : 0,
                   .password = run_state.password});
  if (e.method == StoredMethod) CopyStored();
  else UnpackEntry((e.head_flags & EntrySolid) != 0);

  // The entry may have moved on to further volumes: e now describes its last part.
  const bool crc_failed = ~unpack_io.unpacked_crc != e.file_crc;
  // A written file is finished first: its line ends with Ok only once the
  // file stands under its name.
  bool placed = true;
  if (plan.output_mode != TestOutput) placed = FinishOutputFile(run_state.output_file, plan.output_path, crc_failed);
  if (!plan.decode_only) {
    if (crc_failed) {
      if (encrypted) PrintMessage(EncryptedCrcFailed, ShownName(e.name));
      else ConsolePrint("\n%-20s - %s", ShownName(e.name), GetMessageText(CrcFailed));
      run_state.exit_code = CrcError;
      counts.error_count++;
    } else if (placed) {
      PrintMessage(EntryOk);
    } else {
      PrintMessage(CannotCreate, ShownName(plan.output_path));
      SetWarning();
    }
  }
  if (a.archive_file == 0) AbortRun(NoMessage, FatalError);  // a volume switch inside the entry failed
}

static void StartExtract() {
  PrintMessage(run_state.command == TestCommand ? TestingArchive : ExtractingArchive, archive_state.archive_name);
  ShowArchiveComment();
  if (!AllocateWindow()) AbortRun(Memory, MemoryError);
  // The window starts as zeros, so that a damaged archive whose first entry
  // claims to go on from a solid predecessor decodes over zeros, never over
  // what the heap held.
}

static void ExtractBlock() {
  ConvertHostAttributes();
  ExtractEntry();
  // Read once the entry is done: its header then describes its last part.
  counts.entry_goes_on = (archive_state.entry.head_flags & EntryToNext) != 0;
}

static bool EntryGoesOn() { return counts.entry_goes_on; }

void ExtractArchive() {
  counts = {0, 0, NotAsked, false};
  if (!WalkArchive({.volume_start = StartExtract,
                    .entry = ExtractBlock,
                    .volume_end = EntryGoesOn,
                    .reread_volumes = false}))
    AbortRun(NoMessage, FatalError);

  ReleaseWindow();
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
