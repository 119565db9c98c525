// The walk over an archive's file blocks, volume after volume.
#include "archive/walk.h"

#include "archive/reader.h"
#include "archive/volumes.h"
#include "runtime/run_state.h"

static bool WalkVolumes(const ArchiveWalk& walk) {
  ArchiveState& a = archive_state;
  for (;;) {
    RequireArchive();
    walk.volume_start();
    SkipMainHeaderRest();
    for (;;) {
      if (NextBlock() == 0) {
        if (!walk.volume_end()) return true;
        if (!SwitchToNextVolume(false)) return false;
        if (walk.reread_volumes) break;
      }
      // Without reread_volumes the switch has already read the continuing part into entry, so it
      // goes straight to the callback.
      walk.entry();
      // The callback may leave the file anywhere within the entry.
      FileSeek(a.archive_file, a.next_block_pos, SeekBegin);
    }
    // RequireArchive expects the marker from the file's start, and the switch has read past it.
    FileSeek(a.archive_file, 0, SeekBegin);
  }
}

bool WalkArchive(const ArchiveWalk& walk) {
  const bool whole = WalkVolumes(walk);
  CloseFileOrAbort(archive_state.archive_file);
  return whole;
}
