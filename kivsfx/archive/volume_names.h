// The names of the volumes of a multi-volume archive, derived one from the
// other: the module finds the next volume by them, and the packer names the
// volumes it writes by the same rule.
#pragma once

#include "platform/files.h"  // HostPathCapacity

// The longest archive name, its terminating zero included.
constexpr int ArchiveNameCapacity = HostPathCapacity;

// Rewrites name, a NUL-terminated name in a buffer of capacity bytes, to the
// next volume's name; false when the buffer has no room for it.
bool AdvanceVolumeName(char* name, int capacity);
