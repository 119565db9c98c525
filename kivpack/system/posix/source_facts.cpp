#include "system/source_facts.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "archive/format.h"
#include "platform/dos_time.h"
#include "system/posix/file_time.h"

namespace {

// What the format cannot store, in the words of the warning.
const char* OtherKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a file that is neither a regular file nor a folder";
}

}  // namespace

const bool HostIsWindows = false;

std::size_t RootLength(const std::string&) { return 0; }

// Only lstat and stat look at a file: opening a FIFO would wait for a writer,
// for ever when none comes.
LookOutcome LookAtSource(const std::string& path, SourceFacts& facts, std::string& message) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    message = path + ": " + std::strerror(errno);
    return LookOutcome::Failed;
  }
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return LookOutcome::LeadsNowhere;
    if (errno == ELOOP) return LookOutcome::Loops;
    message = path + ": " + std::strerror(errno);
    return LookOutcome::Failed;
  }
  facts = {};
  facts.kind = S_ISDIR(st.st_mode) ? SourceKind::Folder : S_ISREG(st.st_mode) ? SourceKind::File : SourceKind::Other;
  facts.other_kind = OtherKind(st.st_mode);
  facts.size = static_cast<std::uint64_t>(st.st_size);
  facts.mtime_seconds = ModificationSeconds(st);
  facts.mtime_ns = ModificationNanoseconds(st);
  facts.mode = st.st_mode & 0xFFFF;
  // As a Windows host would see the file: a folder, or a file that is
  // read-only when its owner may not write it.
  facts.attributes = S_ISDIR(st.st_mode) ? AttrDirectory : AttrArchive | ((st.st_mode & 0200) ? 0 : AttrReadOnly);
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return LookOutcome::Found;
}

// readdir gives names alone: each is looked at with lstat and stat.
bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries, std::string& message) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    message = path + ": " + std::strerror(errno);
    return false;
  }
  while (dirent* d = readdir(dir))
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) entries.push_back({d->d_name, false, {}});
  closedir(dir);
  return true;
}

std::uint32_t DosTimeOf(long long unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local;
  // tm_year counts from 1900.
  if (localtime_r(&t, &local) == nullptr || local.tm_year < DosEpochYear - 1900)
    return PackDosTime({DosEpochYear, 1, 1, 0, 0, 0});
  if (local.tm_year > DosLastYear - 1900) local.tm_year = DosLastYear - 1900;
  return PackDosTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec});
}
