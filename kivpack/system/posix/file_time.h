// A file's last-write time as each Unix's stat keeps it: the one field that
// POSIX left to the systems to name (posix/<system>/file_time.cpp).
#pragma once
#include <sys/stat.h>

#include <cstdint>

// Seconds since 1970 of the last write.
std::int64_t ModificationSeconds(const struct stat& st);
// The same, in nanoseconds.
std::int64_t ModificationNanoseconds(const struct stat& st);
