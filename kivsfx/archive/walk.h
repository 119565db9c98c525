// The walk over an archive's file blocks, volume after volume: the one that
// the module's listing and extraction and kivpack's listing share.
#pragma once

// What a walker reads and shows of each block: the archive's records and
// its comments.
#include "archive/comments.h"
#include "archive/reader.h"

// What the walker does at each step; plain functions over its own records.
struct ArchiveWalk {
  // Each volume read from its main header (the first, and with
  // reread_volumes every further one), the header taken (RequireArchive)
  // and the archive right after its fixed bytes.
  void (*volume_start)();
  // Each file block: its header in archive_state.entry.
  void (*entry)();
  // After a volume's last block, the archive still at that volume: whether
  // the archive goes on in the next one.
  bool (*volume_end)();
  // A further volume is read anew from its main header, as the listings show
  // each one; else the walk goes on with the continuing part that the volume
  // switch has read (the extraction).
  bool reread_volumes;
};

// Walks the archive open in archive_state, and closes it: true at the end of
// its last volume, false when a volume it goes on in cannot be had (the
// reason shown).
bool WalkArchive(const ArchiveWalk& walk);
