// Finding the entries under the paths given to the packer.
#pragma once
#include <string>
#include <vector>

#include "packer/pack_state.h"

// The stored name of a path given on the command line, like tar: leading '/'
// and '.' / '..' components dropped.
std::string StoredName(const std::string& path);
std::uint32_t DosTimeOf(long long unix_seconds);
// Appends the entries of path and everything below it, in name order.  Returns
// false with message set when path cannot be read.
bool CollectEntries(const std::string& path, std::vector<PackEntry>& entries, std::string& message);
