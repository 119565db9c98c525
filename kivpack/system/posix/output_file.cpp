/*
 * Creates output files under temporary names, moves them into place, and removes them when a
 * signal ends the process. OpenOutput adds each file to output_state, PlaceOutput renames one over
 * its final name, and RemoveTemporaryOutputs unlinks those left. The signal handler walks the same
 * list, so the list and its temporary names may change only while BlockCleanupSignals holds the
 * signals off.
 */
#include "system/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "system/console_lines.h"

namespace {

const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RemoveTempFiles() {
  for (const OutputFile& f : output_state.files)
    if (!f.temp_name.empty()) unlink(f.temp_name.c_str());
}

extern "C" void OnCleanupSignal(int sig) {
  // The list is only changed with these signals blocked, so it is whole here.
  RemoveTempFiles();
  RestoreConsoleAfterBreak();
  // The signal is blocked while its handler runs, so the raised one takes effect on return, and
  // the parent sees a process ended by that signal.
  signal(sig, SIG_DFL);
  raise(sig);
}

// mkstemp gives its file owner-only permissions, so the mode of an ordinary new file is worked out
// here: under a umask of 022, 0666 becomes 0644 and 0777 becomes 0755. Reading the mask means
// setting it, hence the second call.
mode_t NewFileMode(bool executable) {
  mode_t mask = umask(0);
  umask(mask);
  return (executable ? 0777 : 0666) & ~mask;
}

// The file a name leads to: a link to an existing file is written through.
std::string Destination(const std::string& name) {
  struct stat st;
  if (lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char resolved[PATH_MAX];
    // A link that cannot be resolved keeps its own name, and the later rename then replaces the
    // link itself.
    if (realpath(name.c_str(), resolved) != nullptr) return resolved;
  }
  return name;
}

}  // namespace

void InstallCleanupHandlers() {
  for (int sig : cleanup_signals) {
    struct sigaction action = {};
    action.sa_handler = OnCleanupSignal;
    sigemptyset(&action.sa_mask);
    // All of them are blocked during the handler, so a second signal cannot interrupt the cleanup.
    for (int other : cleanup_signals) sigaddset(&action.sa_mask, other);
    sigaction(sig, &action, nullptr);
  }
}

void BlockCleanupSignals(bool block) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : cleanup_signals) sigaddset(&set, sig);
  pthread_sigmask(block ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

bool OpenOutput(const std::string& name, std::string& message) {
  OutputFile f;
  f.name = Destination(name);
  struct stat st;
  bool exists = stat(f.name.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    message = name + ": is a directory";
    return false;
  }
  // The list of files changes with the signals that read it held off.
  BlockCleanupSignals(true);
  if (exists && !S_ISREG(st.st_mode)) {
    f.file = std::fopen(f.name.c_str(), "wb");
  } else {
    std::size_t slash = f.name.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : f.name.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? f.name : f.name.substr(slash + 1);
    // The temporary file shares its destination's folder, as rename cannot cross file systems:
    // "out/a" gives "out/.a.kivpack-XXXXXX", whose X's mkstemp replaces.
    std::string pattern = dir + "." + base + ".kivpack-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd >= 0) {
      f.temp_name = pattern;
      bool executable = output_state.executable && output_state.files.empty();
      if (fchmod(fd, NewFileMode(executable)) != 0 || (f.file = fdopen(fd, "wb")) == nullptr) close(fd);
    }
  }
  if (f.file == nullptr) {
    message = name + ": " + std::strerror(errno);
    if (!f.temp_name.empty()) unlink(f.temp_name.c_str());
  } else {
    output_state.files.push_back(f);
  }
  BlockCleanupSignals(false);
  return f.file != nullptr;
}

bool PlaceOutput(const OutputFile& f, std::string& message) {
  if (rename(f.temp_name.c_str(), f.name.c_str()) == 0) return true;
  message = f.name + ": " + std::strerror(errno);
  return false;
}

void RemoveTemporaryOutputs() {
  RemoveTempFiles();
  for (OutputFile& f : output_state.files) f.temp_name.clear();
}
