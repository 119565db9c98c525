// What the hosts share of reading files by name.
#include "system/host_files.h"

#include <cerrno>
#include <cstring>

// Appends to data without clearing it, so what it held before stays in front.
bool ReadToEnd(std::FILE* in, std::string& data) {
  char buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) data.append(buffer, n);
  // fread gives 0 both at the end and on an error; ferror tells them apart.
  return std::ferror(in) == 0;
}

bool ReadHostFile(const std::string& name, std::string& data, std::string& message) {
  std::FILE* in = OpenHostFile(name, "rb");
  if (in == nullptr) {
    message = name + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ReadToEnd(in, data);
  std::fclose(in);
  if (!ok) message = name + ": read error";
  return ok;
}
