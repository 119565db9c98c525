// Start-up facts and the end of the process on POSIX.
#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/console_io.h"
#include "platform/posix/host.h"
#include "platform/process.h"

// UTF-8 until InitHost has read the locale.
HostState host = {0, true, "UTF-8", nullptr, 0};
EndProcessHook end_process_hook;

// True when the environment names the C locale or a UTF-8 one, the case of
// nearly every run.  Those need nothing from the C library's locale: UTF-8 is
// decoded here, and loading a locale would cost half a megabyte of memory,
// more than a fifth of the whole run's.  Any other name is loaded, as the C
// library reads it.  A UTF-8 locale that is not installed falls back to C,
// which is treated as UTF-8 as well: the same outcome either way.
static bool LocaleIsUtf8OrC() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    name = std::getenv(variable);
    if (name != nullptr && name[0] != '\0') break;
  }
  if (name == nullptr || name[0] == '\0' || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return true;
  const char* codeset = std::strchr(name, '.');
  if (codeset == nullptr) return false;
  char folded[6] = {};
  int n = 0;
  for (const char* c = codeset + 1; *c != '\0' && *c != '@' && n < 6; c++)
    if (*c != '-') folded[n++] = static_cast<char>(*c | 0x20);  // "UTF-8", "utf8", "Utf-8"...
  return n == 4 && std::memcmp(folded, "utf8", 4) == 0;
}

void InitHost(int argc, char** argv) {
  host.argc = argc;
  host.argv = argv;
  // A console that has gone away loses the text, never the run: a listing
  // piped into a pager that quits must not kill an extraction half-way.
  signal(SIGPIPE, SIG_IGN);
  host.umask = umask(0);
  umask(host.umask);
  // The C locale's plain ASCII counts as UTF-8, so that accented texts reach
  // the console whole.
  if (!LocaleIsUtf8OrC()) {
    std::setlocale(LC_ALL, "");
    host.codeset = nl_langinfo(CODESET);
    host.console_utf8 = std::strcmp(host.codeset, "UTF-8") == 0 || std::strcmp(host.codeset, "ANSI_X3.4-1968") == 0 ||
                        std::strcmp(host.codeset, "ASCII") == 0;
  }
  if (host.console_utf8) host.codeset = "UTF-8";
}

// The break handler reads these: each is set whole before its flag.
static int temporary_folder;
static char temporary_file[NAME_MAX + 1];
static volatile sig_atomic_t temporary_file_set;
static struct termios terminal_modes;
static volatile sig_atomic_t terminal_modes_set;
static void (*break_hook)();

void WatchTemporaryFile(int folder, const char* leaf) {
  temporary_file_set = 0;
  if (leaf == nullptr || std::strlen(leaf) >= sizeof temporary_file) return;
  temporary_folder = folder;
  std::strcpy(temporary_file, leaf);
  temporary_file_set = 1;
}

void WatchTerminalModes(const struct termios* saved) {
  terminal_modes_set = 0;
  if (saved == nullptr) return;
  terminal_modes = *saved;
  terminal_modes_set = 1;
}

static void OnBreakSignal(int) {
  if (temporary_file_set) unlinkat(temporary_folder, temporary_file, 0);
  if (terminal_modes_set) tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal_modes);
  if (break_hook != nullptr) break_hook();
  _exit(255);
}

void InstallBreakHandler(void (*on_break)()) {
  break_hook = on_break;
  struct sigaction action = {};
  action.sa_handler = OnBreakSignal;
  sigfillset(&action.sa_mask);  // one break at a time
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

// The programs of this host are not signed inside their file.
std::uint32_t ProgramSignatureStart(FileHandle) { return 0; }

// The arguments after the program name, each after one blank.  The program
// path itself is not part of it: every path typed on POSIX holds a '/', which
// would be taken for a switch.
const char* RawCommandLine() {
  static char line[1024];
  std::size_t length = 0;
  for (int i = 1; i < host.argc; i++) {
    std::size_t n = std::strlen(host.argv[i]);
    if (length + 1 + n >= sizeof line) break;
    line[length++] = ' ';
    std::memcpy(line + length, host.argv[i], n);
    length += n;
  }
  line[length] = '\0';
  return line;
}

void EndProcess(int code) {
  FlushConsole();
  if (end_process_hook != nullptr) end_process_hook(code);
  std::exit(code);
}
