// Linux keeps the times of a file as timespecs named st_*tim.
#include "system/posix/file_time.h"

std::int64_t ModificationSeconds(const struct stat& st) { return st.st_mtim.tv_sec; }

std::int64_t ModificationNanoseconds(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
