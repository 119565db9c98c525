/*
 * Streams a source file to a callback in bounded pieces and finds out whether it still has the
 * expected size and time. ReadSourceFile runs the loop over the host's functions. A changed file
 * is not a failure: the call still returns true, with changed set.
 */
#include "system/source_file.h"

#include <algorithm>
#include <vector>

// Small enough for the progress line to move smoothly.
constexpr std::size_t PieceSize = 256u << 10;

bool ReadSourceFile(const std::string& source, std::uint64_t size, std::int64_t mtime_ns,
                    const std::function<void(const std::uint8_t*, std::size_t)>& take, bool& changed,
                    bool& held_open, std::string& message) {
  changed = false;
  held_open = false;
  SourceHandle file;
  if (!OpenSourceFile(source, file, held_open, message)) return false;
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize, size + 1)));
  std::uint64_t left = size;
  for (;;) {
    // One byte more than expected tells a file that grew.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left + 1));
    long long n = ReadSourcePiece(source, file, piece.data(), want, message);
    if (n < 0) {
      CloseSourceFile(file);
      return false;
    }
    if (n == 0) break;
    std::size_t got = static_cast<std::size_t>(n);
    // With 10 bytes left and 11 read, take gets 10 and the eleventh only marks the change.
    if (got > left) {
      changed = true;
      got = static_cast<std::size_t>(left);
    }
    if (got != 0) take(piece.data(), got);
    left -= got;
    if (changed) break;
  }
  // Bytes still left mean that the file ended early.
  if (left != 0 || !SourceUnchanged(file, size, mtime_ns)) changed = true;
  CloseSourceFile(file);
  return true;
}
