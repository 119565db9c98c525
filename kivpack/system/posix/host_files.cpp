/*
 * Reaches files and folders through POSIX calls, handing names to the system byte for byte. A
 * function that takes message fills it before returning false; elsewhere the caller must read
 * LastHostError before another call changes errno. EnterFolder moves the whole process, so
 * relative names, and the walk in OpenFolderForTime, start from the folder it entered.
 */
#include "system/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/process.h"

std::FILE* OpenHostFile(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

int LastHostError() { return errno; }

std::string HostErrorText(int error) { return std::strerror(error); }

bool IsRegularFile(const std::string& name, std::string& message) {
  struct stat st;
  if (stat(name.c_str(), &st) != 0) {
    message = name + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    message = name + ": not a regular file";
    return false;
  }
  return true;
}

bool IsLink(const std::string& name) {
  struct stat st;
  return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool CurrentFolder(std::string& folder, std::string& message) {
  char here[4096];
  if (getcwd(here, sizeof here) == nullptr) {
    message = std::string("the current folder: ") + std::strerror(errno);
    return false;
  }
  folder = here;
  return true;
}

bool EnterFolder(const std::string& folder, std::string& message) {
  // Starting at 1 keeps a leading '/' from giving an empty part: "/a/b" makes "/a", then "/a/b".
  for (std::size_t i = 1; i <= folder.size(); i++) {
    if (i != folder.size() && folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      message = part + ": " + std::strerror(errno);
      return false;
    }
  }
  // EEXIST is also what mkdir reports for a plain file, so the type is checked here; an empty
  // folder fails here too.
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    message = folder + ": not a folder";
    return false;
  }
  if (chdir(folder.c_str()) != 0) {
    message = folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::uintptr_t OpenFolderForTime(const std::string& path) {
  int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; fd >= 0 && i < path.size();) {
    std::size_t end = std::min(path.find('/', i), path.size());
    // Opening one component at a time matters, since O_NOFOLLOW guards just the last one of a
    // path.
    int next = openat(fd, path.substr(i, end - i).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(fd);
    fd = next;
    i = end + 1;
  }
  // Descriptor 0 is valid, so it becomes 1 and leaves 0 to mean failure.
  return fd < 0 ? 0 : static_cast<std::uintptr_t>(fd) + 1;
}

void CloseFolderForTime(std::uintptr_t folder) {
  if (folder != 0) close(static_cast<int>(folder - 1));
}

// The module's own question, asked of its host layer: kivpack's names are
// the host's bytes here, as the module's are.
std::string ProgramFolder() {
  char self[PATH_MAX];
  if (!ProgramPath(self, sizeof self)) return "";
  std::string path(self);
  // Without a '/', rfind gives npos, which wraps to 0 and yields an empty string.
  return path.substr(0, path.rfind('/') + 1);
}

bool IsReadable(const std::string& name) { return access(name.c_str(), R_OK) == 0; }

bool ModuleFileName(const std::string& name, std::string& converted) {
  converted = name;
  return true;
}
