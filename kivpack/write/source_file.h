// Reading the files being packed: as a stream, never whole, and checked
// afterwards against what was found when they were collected.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "write/pack_state.h"

// Calls take on each piece of entry's file, in order, at most entry.size
// bytes in all.  Returns false with message set when the file cannot be read.
// changed is set when the file's size or time differs from when it was
// collected (it grew, shrank or was written while read): what was read is
// what was given to take.
bool ReadSourceFile(const PackEntry& entry, const std::function<void(const std::uint8_t*, std::size_t)>& take,
                    bool& changed, std::string& message);
