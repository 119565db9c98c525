// The extract command (kivsfx with no switch) over an arbitrary archive, into
// a fresh folder for every input.  The input's first byte gives the length
// (modulo 64) of the text that follows it, which is standard input: the
// answers to the overwrite questions, the names of renamed files and the
// passwords; the rest is the archive (or, split at the volume separator, the
// volumes of a set).  Names, folders, attributes and modes come from it.
//
// The folder holds two links to a folder beside it before the run, one
// relative and one absolute, so that an entry named through them would write
// outside.  After each input: nothing beside the folder has changed, the
// links are still the links they were, and the folder holds no other link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "archive/reader.h"
#include "commands/extract.h"
#include "startup/run.h"
#include "fuzz_harness.h"

namespace {
std::string archive_path;
std::string base;     // holds out/ and outside/, nothing else
std::string out;      // the extraction folder, made anew for every input
std::string outside;  // what no entry may reach
int answers = -1;     // the memory file that is standard input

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
int RemoveTree(const std::string& folder, bool top) {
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
      links += RemoveTree(path, false);
    } else {
      unlink(path.c_str());
    }
  }
  rmdir(folder.c_str());
  return links;
}

void PlantFolder() {
  kivfuzz::Require(mkdir(out.c_str(), 0700) == 0, "mkdir out");
  kivfuzz::Require(symlink("../outside", (out + "/rel").c_str()) == 0, "symlink rel");
  kivfuzz::Require(symlink(outside.c_str(), (out + "/abs").c_str()) == 0, "symlink abs");
}

void CheckOutside() {
  kivfuzz::Require(Names(base) == std::set<std::string>{"out", "outside"}, "nothing is made beside the folder");
  kivfuzz::Require(Names(outside) == std::set<std::string>{KeepName}, "nothing is made through a link");
  char text[sizeof KeepText] = {};
  int fd = open((outside + "/" + KeepName).c_str(), O_RDONLY);
  kivfuzz::Require(fd >= 0, "the file beside the folder is still there");
  ssize_t n = read(fd, text, sizeof text);
  close(fd);
  kivfuzz::Require(n == static_cast<ssize_t>(sizeof KeepText - 1) && std::strcmp(text, KeepText) == 0,
                   "the file beside the folder is unchanged");
  // An entry of a link's name replaces the link itself; none changes where it leads.
  const std::string rel = LinkTarget(out + "/rel"), abs = LinkTarget(out + "/abs");
  kivfuzz::Require(rel == "../outside" || rel.empty(), "a link in the folder is never redirected");
  kivfuzz::Require(abs == outside || abs.empty(), "a link in the folder is never redirected");
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivfuzz::InitProcess(true);
  archive_path = kivfuzz::ScratchDir() + "/setup";
  base = kivfuzz::ScratchDir() + "/x";
  out = base + "/out";
  outside = base + "/outside";
  kivfuzz::Require(mkdir(base.c_str(), 0700) == 0 && mkdir(outside.c_str(), 0700) == 0, "mkdir");
  int keep = open((outside + "/" + KeepName).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  kivfuzz::Require(keep >= 0 && write(keep, KeepText, sizeof KeepText - 1) == sizeof KeepText - 1, "keep");
  close(keep);
  answers = memfd_create("answers", MFD_CLOEXEC);
  kivfuzz::Require(answers >= 0, "memfd_create");
  // A small archive may claim gigabytes: a file that grows past this fails
  // its writes (a write error of the run) instead of filling the disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit size = {8 << 20, 8 << 20};
  kivfuzz::Require(setrlimit(RLIMIT_FSIZE, &size) == 0, "setrlimit");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t typed = size == 0 ? 0 : data[0] % 64;
  if (typed > size - (size != 0)) typed = size - (size != 0);
  const std::uint8_t* archive = data + (size != 0);
  kivfuzz::Require(ftruncate(answers, 0) == 0 && pwrite(answers, archive, typed, 0) == static_cast<ssize_t>(typed),
                   "answers");
  lseek(answers, 0, SEEK_SET);
  dup2(answers, STDIN_FILENO);
  kivfuzz::WriteVolumes(archive_path, archive + typed, size - (size != 0) - typed);

  PlantFolder();
  kivfuzz::Require(chdir(out.c_str()) == 0, "chdir out");
  kivfuzz::ResetModuleState();
  std::strcpy(archive_state.archive_name, archive_path.c_str());
  run_state.command = ExtractCommand;
  int code = kivfuzz::RunModule([] {
    OpenArchiveFile();
    ExtractArchive();
  });
  if (code == -1) {
    int status = run_state.exit_code;
    kivfuzz::Require(status == 0 || status == 1 || status == 3, "extraction ends with a documented status");
  } else {
    kivfuzz::Require(code == 2 || code == 3 || code == 5 || code == 8 || code == 255,
                     "extraction ends fatally with a documented status");
  }
  kivfuzz::ResetModuleState();
  kivfuzz::Require(chdir(base.c_str()) == 0, "chdir base");
  CheckOutside();
  kivfuzz::Require(RemoveTree(out, true) == 0, "the extraction makes no link");
  return 0;
}
