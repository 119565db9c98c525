// The volumes of a multi-volume archive.
#pragma once

// Rewrites archive_name to the next volume's name; false when it has no room.
bool AdvanceVolumeName();
bool SwitchToNextVolume(bool show_continue);
void AskInsertDisk();
