// Keeping the password out of core dumps on Linux: no core file at all, and
// a process that is not dumpable cannot be attached to by another of the
// same user either.
#include <sys/prctl.h>
#include <sys/resource.h>

#include "platform/process.h"

void ProtectProcessMemory() {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
