// The host's own calls on an open file, under what platform/read_ahead.cpp
// keeps for both hosts: where the file stands and the bytes read ahead on it.
// Each backend gives these, and calls ForgetFile for every handle it opens:
// a new handle may take the number of one that is gone.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/files.h"

// Reads up to count bytes, fewer only at the end of the file: the bytes read,
// or -1.
std::int64_t RawRead(FileHandle file, void* buffer, std::size_t count);
// Writes count bytes: the bytes written, fewer when the host fails the write.
std::size_t RawWrite(FileHandle file, const void* buffer, std::size_t count);
// Moves distance bytes from origin (a SeekOrigin): the new position, or -1.
std::int64_t RawSeek(FileHandle file, std::int64_t distance, int origin);
int RawClose(FileHandle file);  // 0, or 1 on failure

void ForgetFile(FileHandle file);
