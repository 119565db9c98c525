// The program's own path on Linux: the kernel's link to it, or the path it
// was started by when /proc is not mounted.
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/posix/host.h"
#include "platform/process.h"

bool ProgramPath(char* buffer, unsigned size) {
  // A result that fills the buffer may have been cut: refused, never used.
  ssize_t n = readlink("/proc/self/exe", buffer, size);
  if (n > 0 && static_cast<unsigned>(n) < size) {
    buffer[n] = '\0';
    return true;
  }
  if (n > 0 || host.argc < 1) return false;
  char resolved[PATH_MAX];
  if (realpath(host.argv[0], resolved) == nullptr || std::strlen(resolved) >= size) return false;
  std::strcpy(buffer, resolved);
  return true;
}
