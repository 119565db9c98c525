#include "write/collect.h"

#include <dirent.h>
#include <sys/stat.h>

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "terminal/progress.h"
#include "platform/dos_time.h"

std::string StoredName(const std::string& path) {
  std::string name;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(i, end - i);
    if (!component.empty() && component != "." && component != "..") {
      if (!name.empty()) name += '/';
      name += component;
    }
    i = end + 1;
  }
  return name;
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

OutputIdentity IdentityOf(const std::string& output) {
  OutputIdentity id;
  struct stat st;
  if (stat(output.c_str(), &st) == 0) {
    id.exists = true;
    id.device = st.st_dev;
    id.inode = st.st_ino;
  }
  return id;
}

bool Excluded(const std::vector<std::string>& patterns, const std::string& name) {
  if (name.empty()) return false;  // "." or "/": nothing is stored under that name
  for (std::string pattern : patterns) {
    if (pattern.find('/') == std::string::npos) {
      // Any component: "*.o" leaves out every object file, "build" every
      // file or folder of that name, wherever it lies.
      for (std::size_t i = 0; i < name.size();) {
        std::size_t end = std::min(name.find('/', i), name.size());
        if (fnmatch(pattern.c_str(), name.substr(i, end - i).c_str(), 0) == 0) return true;
        i = end + 1;
      }
      continue;
    }
    while (pattern.compare(0, 1, "/") == 0 || pattern.compare(0, 2, "./") == 0)
      pattern.erase(0, pattern[0] == '/' ? 1 : 2);
    while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
    if (pattern.empty()) continue;
    // The whole name, or a folder above it: what lies below a folder that is
    // left out goes with it, even when named on its own.
    for (std::size_t end = name.find('/');; end = name.find('/', end + 1)) {
      if (fnmatch(pattern.c_str(), name.substr(0, end).c_str(), 0) == 0) return true;
      if (end == std::string::npos) break;
    }
  }
  return false;
}

bool ParseSourceDateEpoch(const char* text, long long& seconds) {
  if (*text == '\0') return false;
  long long value = 0;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return false;
    int digit = *p - '0';
    if (value > (LLONG_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  seconds = value;
  return true;
}

bool ReadPathList(const std::string& file, std::vector<std::string>& paths, std::string& message) {
  FILE* in = file == "-" ? stdin : std::fopen(file.c_str(), "rb");
  if (in == nullptr) {
    message = file + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  bool failed = std::ferror(in) != 0;
  int saved = errno;
  if (in != stdin) std::fclose(in);
  const std::string shown = file == "-" ? "standard input" : file;
  if (failed) {
    message = shown + ": " + std::strerror(saved);
    return false;
  }
  std::size_t line_number = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = std::min(text.find('\n', i), text.size());
    std::string line = text.substr(i, end - i);
    i = end + 1;
    line_number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.find('\0') != std::string::npos) {
      message = shown + ": line " + std::to_string(line_number) + " holds a NUL byte, which no path has";
      return false;
    }
    paths.push_back(line);
  }
  return true;
}

// An entry's size is a 32-bit field, and the self-extractor counts what is
// left of an entry in a signed 32-bit number.
constexpr std::uint64_t EntryFieldLimit = std::uint64_t{1} << 32;
constexpr std::uint64_t UnpackLimit = std::uint64_t{1} << 31;

namespace {

// A folder on the path being walked, by the file it is: a link back to one of
// them would lead into the walk again, for ever or until the names run out.
struct FolderIdentity {
  dev_t device;
  ino_t inode;
};

struct Walk {
  const CollectRules& rules;
  std::vector<PackEntry>& entries;
  std::uint64_t& passed_over;
  std::string& message;
  std::vector<FolderIdentity> path;  // the folders from the PATH down to the one being read
};

// What the format cannot store, in the words of the warning.
const char* UnstoredKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  return "a file that is neither a regular file nor a folder";
}

// One word for everything left out because the format cannot hold it: the
// rest is packed, and the exit status tells that something is missing.
void PassOver(Walk& walk, const std::string& source, const char* what) {
  std::fprintf(stderr, "kivpack: %s: %s is not stored\n", Printable(source).c_str(), what);
  walk.passed_over++;
}

// A name the archive cannot give back as it is: '\\' separates folders in
// every stored name (the module and the Windows host read it so), so
// "a\\b.txt" would come back as the file b.txt in a folder a.
bool NameHoldsBackslash(Walk& walk, const std::string& source, const std::string& name) {
  if (name.find('\\') == std::string::npos) return false;
  std::fprintf(stderr, "kivpack: %s: not stored: its name holds '\\', which the archive reads as a folder separator\n",
               Printable(source).c_str());
  walk.passed_over++;
  return true;
}

// The stored time of a file modified at unix_seconds.  Under
// SOURCE_DATE_EPOCH no time is later than it (as tar's --clamp-mtime), so
// that files touched by a checkout or a build do not change the archive.
// The format stores local times, and the local time zone is kept here too:
// TZ=UTC by default would store times that the self-extractor, which sets
// them as local times, gives back shifted by the zone's offset, and would
// make the same tree give other times with and without the variable.  A
// build that wants the same bytes on machines in other zones sets TZ as
// well, as the manual page says.
std::uint32_t StoredTime(const CollectRules& rules, long long unix_seconds) {
  if (rules.clamp_time && unix_seconds > rules.latest_time) unix_seconds = rules.latest_time;
  return DosTimeOf(unix_seconds);
}

// Only lstat and stat look at a file here, and only a folder is opened:
// opening a FIFO would wait for a writer, for ever when none comes.
bool AddTree(Walk& walk, const std::string& source, const std::string& name, bool operand) {
  if (Excluded(walk.rules.excludes, name)) return true;
  if (NameHoldsBackslash(walk, source, name)) return true;
  struct stat st;
  if (lstat(source.c_str(), &st) != 0) {
    walk.message = source + ": " + std::strerror(errno);
    return false;
  }
  // A link is packed as what it leads to; one that leads nowhere holds
  // nothing to pack.
  if (S_ISLNK(st.st_mode) && stat(source.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      PassOver(walk, source, "a link that leads nowhere");
      return true;
    }
    if (errno == ELOOP) {
      PassOver(walk, source, "a link that loops");
      return true;
    }
    walk.message = source + ": " + std::strerror(errno);
    return false;
  }
  const OutputIdentity& output = walk.rules.output;
  if (output.exists && st.st_dev == output.device && st.st_ino == output.inode) {
    if (operand) {
      walk.message = source + ": is the output; an archive cannot hold itself";
      return false;
    }
    std::fprintf(stderr, "kivpack: %s: is the output, not packed\n", Printable(source).c_str());
    return true;
  }
  PackEntry entry;
  entry.source = source;
  entry.name = name;
  entry.mode = st.st_mode & 0xFFFF;
  entry.dos_time = StoredTime(walk.rules, st.st_mtime);
  if (S_ISDIR(st.st_mode)) {
    for (const FolderIdentity& above : walk.path)
      if (above.device == st.st_dev && above.inode == st.st_ino) {
        PassOver(walk, source, "a link to a folder above it (a loop)");
        return true;
      }
    entry.directory = true;
    if (!name.empty()) walk.entries.push_back(entry);
    DIR* dir = opendir(source.c_str());
    if (dir == nullptr) {
      walk.message = source + ": " + std::strerror(errno);
      return false;
    }
    std::vector<std::string> children;
    while (dirent* d = readdir(dir))
      if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) children.push_back(d->d_name);
    closedir(dir);
    // Byte order, whatever order the folder gives and whatever the locale:
    // the same tree gives the same archive on every machine.
    std::sort(children.begin(), children.end());
    walk.path.push_back({st.st_dev, st.st_ino});
    for (const std::string& child : children) {
      std::string child_source = source.empty() || source.back() == '/' ? source + child : source + "/" + child;
      if (!AddTree(walk, child_source, name.empty() ? child : name + "/" + child, false)) return false;
    }
    walk.path.pop_back();
    return true;
  }
  if (!S_ISREG(st.st_mode)) {
    PassOver(walk, source, UnstoredKind(st.st_mode));
    return true;
  }
  entry.size = static_cast<std::uint64_t>(st.st_size);
  entry.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  if (entry.size >= EntryFieldLimit) {
    walk.message = source + ": 4 GiB or more; an entry of a Kiv archive holds less";
    return false;
  }
  if (entry.size >= UnpackLimit) {
    walk.message = source + ": 2 GiB or more; the self-extractor unpacks entries of less than 2 GiB";
    return false;
  }
  walk.entries.push_back(entry);
  return true;
}

}  // namespace

bool CollectEntries(const std::string& path, const CollectRules& rules, std::vector<PackEntry>& entries,
                    std::uint64_t& passed_over, std::string& message) {
  Walk walk{rules, entries, passed_over, message, {}};
  return AddTree(walk, path, StoredName(path), true);
}
