// Whether a file system lies on a removable disk, as Linux's sysfs tells.
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/console_io.h"
#include "platform/posix/host.h"

static bool ReadsOne(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char c = 0;
  bool one = read(fd, &c, 1) == 1 && c == '1';
  close(fd);
  return one;
}

// The block device under a file system is removable when sysfs says so of it,
// or of the whole disk when it is a partition; SCSI optical drives are major 11.
bool IsRemovableDevice(dev_t dev) {
  if (major(dev) == 11) return true;
  char path[FormatLimit];
  FormatText(path, "/sys/dev/block/%u:%u/removable", major(dev), minor(dev));
  if (ReadsOne(path)) return true;
  FormatText(path, "/sys/dev/block/%u:%u/../removable", major(dev), minor(dev));
  return ReadsOne(path);
}
