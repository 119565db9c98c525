// What the POSIX backend learns at start-up and shares between its files.
#pragma once
#include <sys/types.h>

struct HostState {
  mode_t umask;
  bool console_utf8;     // the locale's character set is UTF-8 (or plain ASCII)
  const char* codeset;   // the locale's character set, for iconv
  char** argv;
  int argc;
};
extern HostState host;
