#include "read/read_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/reader.h"
#include "commands/extract.h"
#include "terminal/password.h"
#include "terminal/progress.h"
#include "read/read_answers.h"
#include "read/read_list.h"
#include "platform/files.h"
#include "platform/pe_image.h"
#include "runtime/run_state.h"
#include "startup/run.h"

// A signed Windows program's archive ends where its certificate table begins
// (platform/pe_image.h); 0 when the file is no signed PE program.
static std::uint32_t CertificateTableStart(const std::string& file) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return 0;
  unsigned char head[1024];
  std::size_t got = std::fread(head, 1, sizeof head, in);
  long size = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
  std::fclose(in);
  // The module reads no file of 4 GiB or more, nor do these verbs.
  return size < 0 || static_cast<std::uint64_t>(size) > 0xFFFFFFFF ? 0 : CertificateTableStart(head, got, static_cast<std::uint32_t>(size));
}

// The archive's name as the module opens it and its further volumes: below
// another folder, the name it has from the current one.
static bool SetArchiveName(const ReadOptions& o, std::string& message) {
  std::string name = o.archive;
  if (!o.directory.empty() && !name.empty() && name[0] != '/') {
    char here[HostPathCapacity];
    if (getcwd(here, sizeof here) == nullptr) {
      message = std::string("the current folder: ") + std::strerror(errno);
      return false;
    }
    name = std::string(here) + "/" + name;
  }
  if (name.size() + 1 > sizeof archive_state.archive_name) {
    message = o.archive + ": the name is too long";
    return false;
  }
  std::memcpy(archive_state.archive_name, name.c_str(), name.size() + 1);
  return true;
}

// Creates the folder (and those above it) when it does not exist.
static bool MakeFolders(const std::string& folder, std::string& message) {
  for (std::size_t i = 1; i <= folder.size(); i++) {
    if (i != folder.size() && folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      message = part + ": " + std::strerror(errno);
      return false;
    }
  }
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    message = folder + ": not a folder";
    return false;
  }
  return true;
}

// The stored time of each folder extracted, once the files inside it are
// written, as tar does.  Each component is opened without following a link:
// a link that stood at a folder's name (which the module leaves as it is)
// never has its target's time changed.
static void SetFolderTimes() {
  for (const auto& [path, dos_time] : read_state.folder_times) {
    int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; fd >= 0 && i < path.size();) {
      std::size_t end = std::min(path.find('/', i), path.size());
      int next = openat(fd, path.substr(i, end - i).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      close(fd);
      fd = next;
      i = end + 1;
    }
    if (fd < 0) continue;
    // The host's own reading of a stored local time, as every extracted file
    // gets it; a handle is the descriptor plus one.
    SetFileDosTime(static_cast<FileHandle>(fd) + 1, dos_time);
    close(fd);
  }
}

int ReadArchive(const ReadOptions& options) {
  SetReadOptions(options);

  std::string message;
  if (!options.password_file.empty() && !ReadPassword(options.password_file, false, read_state.password, message)) {
    std::fprintf(stderr, "kivpack: %s\n", Printable(message).c_str());
    return 2;
  }
  // The reader seeks: a pipe or a FIFO cannot be read, and a FIFO without a
  // writer would wait for ever.
  struct stat st;
  if (stat(options.archive.c_str(), &st) != 0) {
    std::fprintf(stderr, "kivpack: %s: %s\n", Printable(options.archive).c_str(), std::strerror(errno));
    return 2;
  }
  if (!S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "kivpack: %s: not a regular file\n", Printable(options.archive).c_str());
    return 2;
  }
  // A Windows program takes its password in the console's code page, and
  // kivpack packs one for code page 850: the same password given here in
  // UTF-8 is taken as that console gives it.
  if (FILE* in = std::fopen(options.archive.c_str(), "rb")) {
    char head[2] = {};
    read_state.windows_program = std::fread(head, 1, 2, in) == 2 && head[0] == 'M' && head[1] == 'Z';
    std::fclose(in);
  }
  if (!SetArchiveName(options, message)) {
    std::fprintf(stderr, "kivpack: %s\n", Printable(message).c_str());
    return 2;
  }
  if (!options.directory.empty()) {
    if (!MakeFolders(options.directory, message)) {
      std::fprintf(stderr, "kivpack: %s\n", Printable(message).c_str());
      return 2;
    }
    if (chdir(options.directory.c_str()) != 0) {
      std::fprintf(stderr, "kivpack: %s: %s\n", Printable(options.directory).c_str(), std::strerror(errno));
      return 2;
    }
  }

  // The module's start-up, but for the command line: kivpack answers the
  // run and ends it.
  StartHostedRun(reading_user);
  // Removable drives are never asked for: a missing volume ends the run.
  archive_state.drive_index = -1;
  run_state.command = options.verb == ReadVerb::List      ? ListCommand
                      : options.verb == ReadVerb::Test    ? TestCommand
                                                          : ExtractCommand;
  run_state.overwrite_all = options.overwrite == Overwrite::Always;

  OpenArchiveFile();
  if (std::uint32_t end = CertificateTableStart(archive_state.archive_name)) EndFileAt(archive_state.archive_file, end);
  if (options.verb == ReadVerb::List) ListOpenArchive();
  else ExtractOpenArchive();
  SetFolderTimes();
  std::fputs("\n", stdout);
  ReleaseState(FreeBuffers);
  std::fill(read_state.password.begin(), read_state.password.end(), '\0');
  std::fflush(stdout);

  int status = ReadStatus(run_state.exit_code);
  for (std::size_t i = 0; i < read_state.wanted.size(); i++) {
    if (read_state.matched[i]) continue;
    std::fprintf(stderr, "kivpack: %s: not in the archive\n", Printable(options.paths[i]).c_str());
    status = std::max(status, 1);
  }
  return status;
}
