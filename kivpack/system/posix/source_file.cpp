/*
 * Carries one file descriptor, as the number in SourceHandle, from opening through the reads and
 * the final comparison to closing, so all of them concern the same file even if its name passes to
 * another meanwhile. A failed open leaves nothing to close.
 */
#include "system/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/posix/file_time.h"

// Not blocking on open: should a FIFO have taken the file's place since it
// was collected, the open would otherwise wait for a writer.
bool OpenSourceFile(const std::string& source, SourceHandle& file, bool& held_open, std::string& message) {
  held_open = false;
  int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    message = source + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // The open descriptor is examined, not the name, which could lead elsewhere by now.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    message = source + ": no longer a regular file";
    return false;
  }
  // Only the open had to be non-blocking; the other status flags are kept.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.value = fd;
  return true;
}

long long ReadSourcePiece(const std::string& source, SourceHandle file, std::uint8_t* buffer, std::size_t size,
                          std::string& message) {
  for (;;) {
    ssize_t n = read(static_cast<int>(file.value), buffer, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    message = source + ": " + std::strerror(errno);
    return -1;
  }
}

bool SourceUnchanged(SourceHandle file, std::uint64_t size, std::int64_t mtime_ns) {
  struct stat st;
  // A failed fstat counts as a change.
  return fstat(static_cast<int>(file.value), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size &&
         ModificationNanoseconds(st) == mtime_ns;
}

void CloseSourceFile(SourceHandle file) { close(static_cast<int>(file.value)); }
