// Moving from one volume of a multi-volume archive to the next.
#include "archive/volumes.h"

#include <cstring>

#include "archive/reader.h"
#include "archive/volume_names.h"
#include "runtime/console.h"
#include "runtime/run_user.h"
#include "runtime/run_state.h"

bool SwitchToNextVolume(bool show_continue) {
  ArchiveState& a = archive_state;
  CloseFileOrAbort(a.archive_file);
  const EntryHeader& finished = a.entry;
  if ((run_state.command == ExtractCommand || run_state.command == TestCommand) && finished.unp_ver >= SupportedVersion &&
      finished.file_crc != 0xFFFFFFFF && !PackedPartIntact(finished.file_crc))
    PrintMessage(VolumeDataCrcFailed, ShownName(finished.name), a.archive_name);
  if (!AdvanceVolumeName(a.archive_name, ArchiveNameCapacity)) {
    // A name too long to take the volume digits names no further volume.
    PrintMessage(VolumeNotFound, a.archive_name);
    return false;
  }
  while ((a.archive_file = OpenFile(a.archive_name, "rb")) == 0) {
    if (a.drive_index == -1 || !IsRemovableDrive(a.drive_index)) {
      PrintMessage(VolumeNotFound, a.archive_name);
      return false;
    }
    if (!run_user->ask_next_disk(a.archive_name)) AbortRun(NoMessage, UserBreak);
  }
  if (DetectArchive() == NoArchive) {
    PrintMessage(BadArchive, a.archive_name);
    return false;
  }
  if (run_state.command == TestCommand) PrintMessage(TestingVolume, a.archive_name);
  else if (run_state.command == ExtractCommand) PrintMessage(ExtractingVolume, a.archive_name);
  SkipMainHeaderRest();
  // The continuing part is the volume's first file block.  A volume without
  // one continues nothing: taking the previous part's header for it would
  // read that part again.
  if (NextBlock() == 0) {
    PrintMessage(BadArchive, a.archive_name);
    return false;
  }
  ConvertHostAttributes();
  if (show_continue) PrintMessage(ContinuedEntryLine, ShownName(a.entry.name));
  return true;
}

bool NextPackedPart(PackedPart& part) {
  const ArchiveState& a = archive_state;
  bool found = SwitchToNextVolume(true);
  part.file = a.archive_file;
  if (found) {
    part.packed_size = a.entry.pack_size;
    part.more_volumes = a.entry.head_flags & EntryToNext;
    FileSeek(a.archive_file, static_cast<std::int32_t>(static_cast<std::uint32_t>(a.next_block_pos) - part.packed_size),
             SeekBegin);
  }
  return found;
}
