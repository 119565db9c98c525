// Reading the files being packed: as a stream, never whole, and checked
// afterwards against what was found when they were collected.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Calls take on each piece of the file source, in order, at most size bytes
// in all.  Returns false with message set when the file cannot be read;
// held_open is set too when another program holds it open and lets no one
// read it (Windows): take has then had nothing.
// changed is set when the file's size or time (mtime_ns, as SourceFacts
// gives it) differs from when it was collected (it grew, shrank or was
// written while read): what was read is what was given to take.
bool ReadSourceFile(const std::string& source, std::uint64_t size, std::int64_t mtime_ns,
                    const std::function<void(const std::uint8_t*, std::size_t)>& take, bool& changed,
                    bool& held_open, std::string& message);

// The host's part of the above (system/<host>/source_file.cpp): the file open
// for reading, the host's handle as a number.
struct SourceHandle {
  std::intptr_t value = -1;
};
// Opens source, which must still be a regular file; false with message set,
// and held_open when another program's hold on it is why.
bool OpenSourceFile(const std::string& source, SourceHandle& file, bool& held_open, std::string& message);
// Reads at most size bytes: how many, 0 at the end, or -1 with message set.
long long ReadSourcePiece(const std::string& source, SourceHandle file, std::uint8_t* buffer, std::size_t size,
                          std::string& message);
// Whether the open file still has that size and time.
bool SourceUnchanged(SourceHandle file, std::uint64_t size, std::int64_t mtime_ns);
void CloseSourceFile(SourceHandle file);
