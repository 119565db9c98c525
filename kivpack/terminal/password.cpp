#include "terminal/password.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

static bool ReadLineFrom(int fd, std::string& line) {
  line.clear();
  char c;
  ssize_t r;
  while ((r = read(fd, &c, 1)) == 1 && c != '\n') line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return r >= 0 && (r == 1 || !line.empty());
}

// The terminal being asked on, for a signal handler that ends the run: set
// whole before the flag.
static struct termios asking_modes;
static volatile sig_atomic_t asking_tty = -1;

void RestoreTerminalAfterBreak() {
  int tty = asking_tty;
  if (tty >= 0) tcsetattr(tty, TCSAFLUSH, &asking_modes);
}

static bool AskOnTerminal(const char* prompt, std::string& line) {
  int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  struct termios saved;
  bool terminal = tcgetattr(tty, &saved) == 0;
  if (terminal) {
    struct termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    asking_modes = saved;
    asking_tty = tty;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  ssize_t ignored = write(tty, prompt, std::strlen(prompt));
  bool ok = ReadLineFrom(tty, line);
  ignored = write(tty, "\n", 1);
  (void)ignored;
  if (terminal) tcsetattr(tty, TCSAFLUSH, &saved);
  asking_tty = -1;
  close(tty);
  return ok;
}

bool ReadPassword(const std::string& password_file, bool ask, std::string& password, std::string& message) {
  password.clear();
  if (!password_file.empty()) {
    bool ok;
    if (password_file == "-") {
      ok = ReadLineFrom(STDIN_FILENO, password);
    } else {
      int fd = open(password_file.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        message = password_file + ": " + std::strerror(errno);
        return false;
      }
      ok = ReadLineFrom(fd, password);
      close(fd);
    }
    if (!ok) {
      message = "no password could be read from " + password_file;
      return false;
    }
  } else if (ask) {
    std::string again;
    if (!AskOnTerminal("Password: ", password) || !AskOnTerminal("Password again: ", again)) {
      message = "no terminal to ask the password on (use --password-file)";
      return false;
    }
    if (password != again) {
      message = "the two passwords differ";
      return false;
    }
  } else {
    return true;
  }
  if (password.empty()) {
    message = "the password is empty";
    return false;
  }
  // The self-extractor takes at most 127 bytes of a password.
  if (password.size() > 127) {
    message = "the password is longer than 127 bytes";
    return false;
  }
  return true;
}

bool AskPasswordOnTerminal(const std::string& prompt, std::string& password) {
  return AskOnTerminal(prompt.c_str(), password) && !password.empty();
}
