#include "fuzz_harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <set>

#include "checksum/crc32.h"
#include "archive/reader.h"
#include "crypt/cipher.h"
#include "startup/run.h"
#include "platform/process.h"
#include "unpack/entry_stream.h"
#include "unpack/decoder.h"

namespace kivfuzz {
namespace {

std::string scratch_dir;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemoveScratchDir() {
  // FTW_DEPTH visits a folder's contents before the folder, so remove finds it empty; FTW_PHYS
  // removes a symbolic link itself and does not follow it.
  if (!scratch_dir.empty()) nftw(scratch_dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void RedirectToNull(int fd, int flags) {
  int null = open("/dev/null", flags);
  Require(null >= 0, "open /dev/null");
  dup2(null, fd);
  close(null);
}

// The fatal end's way back into RunModule.
std::jmp_buf* end_jump;
int end_code;


// A file of zero bytes through which the block reader's header images (the
// bytes of the last header read, kept by the reader between calls) are
// cleared: a short header read keeps the bytes of the one before it.
FileHandle zero_file;

void ClearHeaderImages() {
  archive_state.archive_file = zero_file;
  for (BlockType type : {MainBlock, FileBlock, CommentBlock}) {
    // Each read moves the position. Without the rewind a later header could come up short and keep
    // its old bytes.
    FileSeek(zero_file, 0, SeekBegin);
    ReadFixedHeader(type);
  }
  // zero_file is only lent here; left in the record, it would be closed by the next reset.
  archive_state.archive_file = 0;
}

}  // namespace

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "kivfuzz: check failed: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

void InitProcess(bool discard_console) {
  static bool done = false;
  if (done) return;
  done = true;
  BuildCrcTable();
  // Exactly InputBufferSize bytes from the heap, as at start-up, so that the
  // address sanitizer sees every read past its end.
  Require(AllocateBitInput(), "input buffer");

  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kivfuzz-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  Require(mkdtemp(name.data()) != nullptr, "mkdtemp");
  scratch_dir = name.data();
  // abort skips exit handlers, so the folder stays behind after a failed Require.
  std::atexit(RemoveScratchDir);

  RedirectToNull(0, O_RDONLY);
  if (discard_console && std::getenv("KIV_FUZZ_SHOW_OUTPUT") == nullptr) RedirectToNull(1, O_WRONLY);

  zero_file = MemoryFile("zeros");
  const std::uint8_t zeros[EntryHeaderSize] = {};
  FillMemoryFile(zero_file, zeros, sizeof zeros);
}

const std::string& ScratchDir() { return scratch_dir; }

void ResetModuleState() {
  // Closing comes before the records are zeroed, which would lose the handles. A target that lends
  // a lasting handle must set this field back to 0 itself.
  if (archive_state.archive_file != 0) CloseFile(archive_state.archive_file);
  if (run_state.output_file != 0) CloseFile(run_state.output_file);
  FreeWorkBuffers();
  ReleaseWindow();
  archive_state = ArchiveState{};
  run_state = RunState{};
  unpack_io = UnpackIo{};
  unpack_state = UnpackState{};
  output_window = OutputWindow{};
  cipher_state = CipherState{};
  // InitProcess allocates this buffer only once, so its pointer is carried over the reset.
  unsigned char* data = bit_input.data;
  bit_input = BitInput{};
  bit_input.data = data;
  std::memset(data, 0, InputBufferSize);
  ClearHeaderImages();
  // No drive letters here: a missing volume is never asked for as a disk.
  archive_state.drive_index = -1;
}

void EndInsideRunModule(int code) {
  Require(end_jump != nullptr, "a fatal end inside RunModule");
  end_code = code;
  std::longjmp(*end_jump, 1);
}

int RunModule(void (*body)()) {
  std::jmp_buf jump;
  end_jump = &jump;
  end_process_hook = EndInsideRunModule;
  int code = -1;
  if (setjmp(jump) == 0) body();
  else code = end_code;
  end_process_hook = nullptr;
  end_jump = nullptr;
  return code;
}

FileHandle MemoryFile(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  Require(fd >= 0, "memfd_create");
  // The POSIX backend's handle is the descriptor plus one.
  return static_cast<FileHandle>(fd) + 1;
}

void FillMemoryFile(FileHandle file, const std::uint8_t* data, std::size_t size) {
  int fd = static_cast<int>(file - 1);
  Require(ftruncate(fd, 0) == 0, "ftruncate");
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    Require(n > 0, "pwrite");
    done += static_cast<std::size_t>(n);
  }
  // pwrite leaves the file position alone, so it still stands where the last reader or writer left
  // it.
  lseek(fd, 0, SEEK_SET);
}

std::vector<std::uint8_t> MemoryFileContents(FileHandle file) {
  int fd = static_cast<int>(file - 1);
  struct stat st;
  Require(fstat(fd, &st) == 0, "fstat");
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    Require(n > 0, "pread");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

void WriteVolumes(const std::string& base_name, const std::uint8_t* data, std::size_t size) {
  const std::size_t separator_size = sizeof VolumeSeparator - 1;
  std::size_t start = 0;
  for (int volume = 0; volume < MaxVolumes; volume++) {
    std::string name = base_name;
    if (volume > 0) {
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, ".k%02d", volume - 1);
      name += suffix;
    }
    // Only size + 1 means no volumes are left. A start equal to size follows a separator that ends
    // the input and gives an empty volume.
    if (start > size) {
      unlink(name.c_str());
      continue;
    }
    std::size_t end = size;
    // The last allowed volume takes all the rest, further separators included.
    if (volume + 1 < MaxVolumes) {
      const void* found = memmem(data + start, size - start, VolumeSeparator, separator_size);
      if (found != nullptr) end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - data);
    }
    FILE* f = std::fopen(name.c_str(), "wb");
    Require(f != nullptr, "write a volume");
    Require(std::fwrite(data + start, 1, end - start, f) == end - start, "write a volume");
    std::fclose(f);
    // With 50 bytes and the 19-byte separator at 10, the first volume is bytes 0 to 9 and the next
    // starts at 29; it runs to 50 and sets start to 51.
    start = end == size ? size + 1 : end + separator_size;
  }
}

void MakeLocale(const char* name, const char* source, const char* charmap) {
  const char* shared = std::getenv("KIV_FUZZ_LOCALES");
  const std::string folder = shared != nullptr && *shared != '\0' ? shared : scratch_dir + "/locales";
  const std::string made = folder + "/" + name;
  mkdir(folder.c_str(), 0755);
  setenv("LOCPATH", folder.c_str(), 1);
  struct stat st;
  if (stat((made + "/LC_CTYPE").c_str(), &st) == 0) return;
  // The tests make theirs under the same lock (tests/support/locales.cpp).
  int lock = open((folder + "/.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  Require(lock >= 0, "the locales' lock");
  flock(lock, LOCK_EX);
  // -c: a map that lacks some of the source's characters, or is no superset
  // of ASCII, draws warnings, and the locale is written all the same.
  const std::string command = std::string("localedef -c -i ") + source + " -f " + charmap + " '" + made + "' >/dev/null 2>&1";
  if (stat((made + "/LC_CTYPE").c_str(), &st) != 0) {
    [[maybe_unused]] const int status = std::system(command.c_str());  // judged by the folder it makes
  }
  flock(lock, LOCK_UN);
  close(lock);
  if (stat((made + "/LC_CTYPE").c_str(), &st) != 0) {
    std::fprintf(stderr, "kivfuzz: localedef made no %s locale (Debian's locales)\n", name);
    std::abort();
  }
}

bool FolderIsEmpty(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  Require(dir != nullptr, "opendir");
  bool empty = true;
  while (dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) empty = false;
  closedir(dir);
  return empty;
}

namespace {

std::string guarded_base;     // holds out/ and outside/, nothing else
std::string guarded_out;      // the extraction folder, made anew for every input
std::string guarded_outside;  // what no entry may reach

constexpr char KeepName[] = "keep";
constexpr char KeepText[] = "not to be touched";

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.insert(e->d_name);
    closedir(d);
  }
  return names;
}

std::string LinkTarget(const std::string& path) {
  char target[4096];
  ssize_t n = readlink(path.c_str(), target, sizeof target);
  return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// Removes a tree that the run made, whatever modes it gave it; counts the
// symbolic links found below folder other than the two planted at its top.
int RemoveRunTree(const std::string& folder, bool top) {
  int links = 0;
  chmod(folder.c_str(), 0700);
  for (const std::string& name : Names(folder)) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      if (!(top && (name == "rel" || name == "abs"))) links++;
      unlink(path.c_str());
    } else if (S_ISDIR(st.st_mode)) {
      links += RemoveRunTree(path, false);
    } else {
      unlink(path.c_str());
    }
  }
  rmdir(folder.c_str());
  return links;
}

}  // namespace

void MakeGuardedFolders() {
  guarded_base = ScratchDir() + "/x";
  guarded_out = guarded_base + "/out";
  guarded_outside = guarded_base + "/outside";
  Require(mkdir(guarded_base.c_str(), 0700) == 0 && mkdir(guarded_outside.c_str(), 0700) == 0, "mkdir");
  int keep = open((guarded_outside + "/" + KeepName).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  Require(keep >= 0 && write(keep, KeepText, sizeof KeepText - 1) == sizeof KeepText - 1, "keep");
  close(keep);
  // A small archive may claim gigabytes: a file that grows past this fails
  // its writes (a write error of the run) instead of filling the disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit size = {8 << 20, 8 << 20};
  Require(setrlimit(RLIMIT_FSIZE, &size) == 0, "setrlimit");
}

const std::string& GuardedOut() { return guarded_out; }

void PlantGuardedFolder() {
  Require(mkdir(guarded_out.c_str(), 0700) == 0, "mkdir out");
  Require(symlink("../outside", (guarded_out + "/rel").c_str()) == 0, "symlink rel");
  Require(symlink(guarded_outside.c_str(), (guarded_out + "/abs").c_str()) == 0, "symlink abs");
}

void CheckGuardedFolder() {
  Require(Names(guarded_base) == std::set<std::string>{"out", "outside"}, "nothing is made beside the folder");
  Require(Names(guarded_outside) == std::set<std::string>{KeepName}, "nothing is made through a link");
  char text[sizeof KeepText] = {};
  int fd = open((guarded_outside + "/" + KeepName).c_str(), O_RDONLY);
  Require(fd >= 0, "the file beside the folder is still there");
  ssize_t n = read(fd, text, sizeof text);
  close(fd);
  Require(n == static_cast<ssize_t>(sizeof KeepText - 1) && std::strcmp(text, KeepText) == 0,
          "the file beside the folder is unchanged");
  // An entry of a link's name replaces the link itself; none changes where it leads.
  const std::string rel = LinkTarget(guarded_out + "/rel"), abs = LinkTarget(guarded_out + "/abs");
  Require(rel == "../outside" || rel.empty(), "a link in the folder is never redirected");
  Require(abs == guarded_outside || abs.empty(), "a link in the folder is never redirected");
  Require(RemoveRunTree(guarded_out, true) == 0, "the extraction makes no link");
}

}  // namespace kivfuzz
