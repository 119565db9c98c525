#include "system/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// Small enough for the progress line to move smoothly.
constexpr std::size_t PieceSize = 256u << 10;

std::int64_t ModifiedNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool Fail(const std::string& source, std::string& message) {
  message = source + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool ReadSourceFile(const std::string& source, std::uint64_t size, std::int64_t mtime_ns,
                    const std::function<void(const std::uint8_t*, std::size_t)>& take, bool& changed,
                    bool& held_open, std::string& message) {
  changed = false;
  held_open = false;
  // Not blocking on open: should a FIFO have taken the file's place since it
  // was collected, the open would otherwise wait for a writer.
  int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Fail(source, message);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    message = source + ": no longer a regular file";
    return false;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize, size + 1)));
  std::uint64_t left = size;
  for (;;) {
    // One byte more than expected tells a file that grew.
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), left + 1));
    ssize_t n = read(fd, piece.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      close(fd);
      errno = saved;
      return Fail(source, message);
    }
    if (n == 0) break;
    std::size_t got = static_cast<std::size_t>(n);
    if (got > left) {
      changed = true;
      got = static_cast<std::size_t>(left);
    }
    if (got != 0) take(piece.data(), got);
    left -= got;
    if (changed) break;
  }
  if (left != 0) changed = true;
  if (fstat(fd, &st) != 0 || static_cast<std::uint64_t>(st.st_size) != size || ModifiedNs(st) != mtime_ns)
    changed = true;
  close(fd);
  return true;
}
