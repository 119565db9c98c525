// The volumes of a multi-volume archive.
#pragma once

// Moves the archive to the next volume, named by AdvanceVolumeName
// (archive/volume_names.h); false when it cannot be had, the reason shown.
bool SwitchToNextVolume(bool show_continue);
