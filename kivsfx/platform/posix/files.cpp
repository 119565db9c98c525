// Files, names, directories and memory over POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos_time.h"
#include "platform/files.h"
#include "platform/posix/host.h"
#include "platform/raw_files.h"

static int last_error;

// Names keep '\' between components; the file system wants '/'.  A name
// longer than the host takes is made empty, so that it fails as a whole rather
// than reach another file cut short.
struct HostName {
  char text[PATH_MAX];
};
static HostName ToHostName(const char* name) {
  HostName host;
  std::size_t i = 0;
  for (; name[i] != '\0' && i + 1 < sizeof host.text; i++) host.text[i] = name[i] == '\\' ? '/' : name[i];
  host.text[name[i] == '\0' ? i : 0] = '\0';
  return host;
}

static int Descriptor(FileHandle file) { return static_cast<int>(file - 1); }

// Reads what the descriptor gives, up to count bytes, retrying interrupted
// calls.
std::int64_t RawRead(FileHandle file, void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t r = read(Descriptor(file), static_cast<char*>(buffer) + done, count - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<std::int64_t>(done);
}

std::size_t RawWrite(FileHandle file, const void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t r = write(Descriptor(file), static_cast<const char*>(buffer) + done, count - done);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<std::size_t>(r);
  }
  return done;
}

std::int64_t RawSeek(FileHandle file, std::int64_t distance, int origin) {
  static const int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  off_t position = lseek(Descriptor(file), static_cast<off_t>(distance), whence[origin % 3]);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

int RawClose(FileHandle file) { return close(Descriptor(file)) == 0 ? 0 : 1; }

FileHandle OpenFile(const char* name, const char* mode) {
  HostName host = ToHostName(name);
  bool read_only = mode[0] == 'r' && mode[1] != '+';
  int flags = O_CLOEXEC | (read_only ? O_RDONLY : O_WRONLY);
  if (mode[0] == 'w') flags |= O_CREAT | O_TRUNC;
  // A FIFO opened for writing would wait for a reader: open without blocking,
  // and take a FIFO that has no reader in read-write mode, so that the caller
  // gets a handle and refuses it as a device.
  int fd = open(host.text, flags | O_NONBLOCK, 0666);
  if (fd < 0 && errno == ENXIO) fd = open(host.text, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FileHandle file = static_cast<FileHandle>(fd) + 1;
  ForgetFile(file);
  return file;
}

int FileFlush(FileHandle file) { return fsync(Descriptor(file)) == 0 ? 0 : -1; }

// Output names are reached from the current folder one component at a time,
// each folder opened with O_NOFOLLOW: no link on the way, planted before the
// run or swapped in during it, leads a file or a folder out of the folder
// that the run extracts into.  Returns the folder that holds the name's last
// component (AT_FDCWD for the current one), open, and that component in
// leaf, which points into name; NoFolder when a folder on the way is
// missing, is no folder, or is a link.  A name from the root starts there.
constexpr int NoFolder = -1;
static_assert(AT_FDCWD != NoFolder);

static void CloseFolder(int folder) {
  if (folder != AT_FDCWD && folder != NoFolder) close(folder);
}

static int OpenFolderOf(HostName& name, const char** leaf) {
  char* p = name.text;
  int folder = *p == '/' ? open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : AT_FDCWD;
  for (char* end; folder != NoFolder && (end = std::strchr(p, '/')) != nullptr; p = end + 1) {
    if (end == p) continue;  // the root, or "//"
    *end = '\0';
    int next = openat(folder, p, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    CloseFolder(folder);
    folder = next;
  }
  *leaf = p;
  return folder;
}

// The component after a name's last separator.
static const char* LeafOf(const char* name) {
  const char* leaf = name;
  for (const char* p = name; *p != '\0'; p++)
    if (IsPathSeparator(*p)) leaf = p + 1;
  return leaf;
}

NameKind KindOfName(const char* name) {
  const char* leaf;
  HostName host_name = ToHostName(name);
  int folder = OpenFolderOf(host_name, &leaf);
  if (folder == NoFolder) return NameFree;
  struct stat st;
  int r = fstatat(folder, leaf, &st, AT_SYMLINK_NOFOLLOW);
  CloseFolder(folder);
  if (r != 0) return NameFree;
  if (S_ISDIR(st.st_mode)) return NameDirectory;
  if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) return NameDevice;
  return NameFile;
}

bool IsPathSeparator(int c) { return c == '\\' || c == '/'; }

// Every name but the empty one is a name like any other here.
bool IsCreatableComponent(const char*, int) { return true; }

// The folder of the temporary file, open from its creation until it takes its
// name or goes: its rename and its removal are made there, wherever links
// may have been put on the way to it since.
static int temporary_folder = NoFolder;

static void ForgetTemporaryFolder() {
  WatchTemporaryFile(NoFolder, nullptr);
  CloseFolder(temporary_folder);
  temporary_folder = NoFolder;
}

// Opens leaf in folder as a new file, never through anything that has the
// name (O_EXCL fails on it, a planted link included), and has a break of the
// run remove it.
static FileHandle CreateNewFile(int folder, const char* leaf) {
  int fd = openat(folder, leaf, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return 0;
  FileHandle file = static_cast<FileHandle>(fd) + 1;
  ForgetFile(file);
  WatchTemporaryFile(folder, leaf);
  return file;
}

// The file of CreateTemporaryFile, in the open folder of final_name, whose
// last component is leaf.
static FileHandle CreateInFolder(int folder, const char* leaf, const char* final_name, char* temp_name,
                                 unsigned capacity) {
  // A name that nothing has is taken at once: there is nothing a failure
  // could cost, and the rename is saved.  Its file is removed on failure as a
  // temporary one is.
  std::size_t length = std::strlen(final_name);
  if (length < capacity) {
    if (FileHandle file = CreateNewFile(folder, leaf)) {
      std::memcpy(temp_name, final_name, length + 1);
      return file;
    }
    if (errno != EEXIST) return 0;
  }
  // Else a name that is new in the final name's folder.
  const std::size_t folder_length = static_cast<std::size_t>(LeafOf(final_name) - final_name);
  static unsigned serial;
  // The process id is read once (a plain static: a guarded one would bring in
  // the C++ runtime).
  static unsigned process_tag;
  if (process_tag == 0) process_tag = static_cast<unsigned>(getpid()) * 2654435761u | 1;
  for (int attempt = 0; attempt < 100; attempt++) {
    unsigned tag = process_tag ^ (serial++ * 40503u) ^ static_cast<unsigned>(time(nullptr));
    // "<folder>.kivsfx-<8 hex digits>", built by hand: the C library's
    // formatter would bring a quarter of a megabyte of its pages into memory.
    constexpr char prefix[] = ".kivsfx-";
    if (folder_length + sizeof prefix + 8 > capacity) return 0;
    char* p = temp_name;
    std::memcpy(p, final_name, folder_length);
    std::memcpy(p += folder_length, prefix, sizeof prefix - 1);
    p += sizeof prefix - 1;
    for (int shift = 28; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[tag >> shift & 15];
    *p = '\0';
    if (FileHandle file = CreateNewFile(folder, temp_name + folder_length)) return file;
    if (errno != EEXIST) return 0;
  }
  return 0;
}

FileHandle CreateTemporaryFile(const char* final_name, char* temp_name, unsigned capacity) {
  ForgetTemporaryFolder();
  const char* leaf;
  HostName host_name = ToHostName(final_name);
  temporary_folder = OpenFolderOf(host_name, &leaf);
  if (temporary_folder == NoFolder) return 0;
  FileHandle file = CreateInFolder(temporary_folder, leaf, final_name, temp_name, capacity);
  if (file == 0) ForgetTemporaryFolder();
  return file;
}

// Both names are in the temporary file's folder.
int PlaceTemporaryFile(const char* temp_name, const char* final_name) {
  // A file made at its own name is in place already.
  if (std::strcmp(temp_name, final_name) != 0 &&
      renameat(temporary_folder, LeafOf(temp_name), temporary_folder, LeafOf(final_name)) != 0)
    return -1;
  ForgetTemporaryFolder();
  return 0;
}

// A break between the two only removes the name again.
void DiscardTemporaryFile(const char* temp_name) {
  unlinkat(temporary_folder, LeafOf(temp_name), 0);
  ForgetTemporaryFolder();
}

// DOS attributes have one POSIX form: read-only clears the write bits.  Entries
// of Unix-like hosts bring their permission bits; both are applied less the
// umask, from the modes a new file or directory gets.  Set-user-id,
// set-group-id and sticky bits are never applied, and a link is never changed
// (nor what it points to).
static mode_t ModeOf(std::uint32_t attributes, std::uint32_t unix_mode, bool directory) {
  mode_t mode = directory ? 0777 : 0666;
  if (unix_mode & UnixModeValid) mode = static_cast<mode_t>(unix_mode & 0777);
  else if (attributes & 0x01) mode &= static_cast<mode_t>(~0222);
  mode &= ~host.umask;
  // A directory stays open to its owner, or the entries stored inside it could
  // not be extracted.
  if (directory) mode |= S_IRWXU;
  return mode & 0777;
}

void SetOpenFileAttributes(FileHandle file, const char*, std::uint32_t attributes, std::uint32_t unix_mode) {
  fchmod(Descriptor(file), ModeOf(attributes, unix_mode, false));
}

int MakeDirectory(const char* path, std::uint32_t attributes, std::uint32_t unix_mode) {
  const char* leaf;
  HostName host_name = ToHostName(path);
  int folder = OpenFolderOf(host_name, &leaf);
  if (folder == NoFolder || mkdirat(folder, leaf, 0777) != 0) {
    last_error = errno;
    CloseFolder(folder);
    return -1;
  }
  if (attributes != DefaultDirectoryAttributes) {
    int made = openat(folder, leaf, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (made >= 0) {
      fchmod(made, ModeOf(attributes, unix_mode, true));
      close(made);
    }
  }
  CloseFolder(folder);
  return 0;
}

bool LastErrorIsAlreadyExists() { return last_error == EEXIST; }

// Days from 1970-01-01 to a date of the Gregorian calendar, month 1 to 12; a
// day outside its month carries over, as mktime's would.
static std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
  year -= month <= 2;
  std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  std::int64_t year_of_era = year - era * 400;
  std::int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  return era * 146097 + year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year - 719468;
}

void SetFileDosTime(FileHandle file, std::uint32_t dos_time) {
  // DOS times are local times.  mktime would read the time zone file's state
  // again for every file (one stat each); localtime_r reads it once a run.
  // Fields out of range (a month 0 or 13, a day 0, hour 31) carry over.
  DosTime t = UnpackDosTime(dos_time);
  int month0 = t.month - 1;
  std::int64_t year = std::int64_t{t.year} + (month0 < 0 ? -1 : month0 / 12);
  month0 = (month0 + 12) % 12;
  std::int64_t wall = DaysFromCivil(year, month0 + 1, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  time_t guess = static_cast<time_t>(wall);
  if (guess != wall) return;  // beyond a 32-bit time_t
  // The wall-clock reading less the offset from UTC in force then: the offset
  // at the first estimate, then at the instant it gives, which differ only
  // near a change of offset.
  struct tm local;
  if (localtime_r(&guess, &local) == nullptr) return;
  time_t when = static_cast<time_t>(wall - local.tm_gmtoff);
  if (localtime_r(&when, &local) == nullptr) return;
  when = static_cast<time_t>(wall - local.tm_gmtoff);
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when;
  times[1].tv_nsec = 0;
  // No flush first: every write is complete when it returns, so no data
  // written before can move the time set on the descriptor now.
  futimens(Descriptor(file), times);
}

// A POSIX host has no drive letters: a "drive" is the file system that holds a
// path, numbered in the order first seen.
static dev_t drives[26];
static int drive_count;

static int DriveOfStat(int stat_result, const struct stat& st) {
  if (stat_result != 0) return -1;
  for (int i = 0; i < drive_count; i++)
    if (drives[i] == st.st_dev) return i;
  if (drive_count == 26) return -1;
  drives[drive_count] = st.st_dev;
  return drive_count++;
}

int DriveIndexOfPath(const char* path) {
  struct stat st;
  return DriveOfStat(stat(ToHostName(path).text, &st), st);
}

int CurrentDriveIndex() {
  struct stat st;
  return DriveOfStat(stat(".", &st), st);
}

bool IsRemovableDrive(int drive_index) {
  if (drive_index < 0 || drive_index >= drive_count) return false;
  return IsRemovableDevice(drives[drive_index]);
}

void* AllocateMemory(unsigned size) { return std::calloc(1, size); }
void ReleaseMemory(void* block) { std::free(block); }
