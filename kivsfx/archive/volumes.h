// The volumes of a multi-volume archive.
#pragma once

#include "unpack/entry_stream.h"  // PackedPart

// Moves the archive to the next volume, named by AdvanceVolumeName
// (archive/volume_names.h), and reads the first file block there, the part
// that continues the entry; false when it cannot be had, the reason shown.
bool SwitchToNextVolume(bool show_continue);

// The unpacker's next-volume request (NextVolumeRequest): the switch, then
// the continuing part handed over with the archive at its first packed byte.
bool NextPackedPart(PackedPart& part);
