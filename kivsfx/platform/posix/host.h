// What the POSIX backend learns at start-up and shares between its files.
#pragma once
#include <sys/types.h>
#include <termios.h>

struct HostState {
  mode_t umask;
  bool console_utf8;     // the locale's character set is UTF-8 (or plain ASCII)
  const char* codeset;   // the locale's character set, for iconv
  char** argv;
  int argc;
};
extern HostState host;

// What a break of the run (SIGINT, SIGTERM, SIGHUP) undoes before the process
// ends: the temporary output file (leaf, in the open folder, or AT_FDCWD),
// and the terminal modes of a read in progress.  null: nothing to undo.
void WatchTemporaryFile(int folder, const char* leaf);
void WatchTerminalModes(const struct termios* saved);

// Whether the block device dev, which holds a file system, is a removable
// disk: a question each Unix answers its own way (posix/<system>/).
bool IsRemovableDevice(dev_t dev);
