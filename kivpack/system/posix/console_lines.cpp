/*
 * Draws a status line on standard error with terminal escapes, and reads single lines from the
 * terminal, standard input or a file. AskOnConsole and ReadFirstLine both read through
 * ReadLineFrom. While a question is open, AskOnConsole keeps the terminal's earlier modes in
 * static variables, from which RestoreConsoleAfterBreak brings them back.
 */
#include "system/console_lines.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

bool StandardErrorIsConsole() { return isatty(STDERR_FILENO) != 0; }

void DrawStatusLine(const std::string& text) {
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  std::fflush(stderr);
}

void EraseStatusLine() {
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
}

static bool ReadLineFrom(int fd, std::string& line) {
  line.clear();
  char c;
  ssize_t r;
  while ((r = read(fd, &c, 1)) == 1 && c != '\n') line += c;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty line succeeds if its line break was read; at the end of input, only a line with
  // characters in it does.
  return r >= 0 && (r == 1 || !line.empty());
}

// The terminal being asked on, for a signal handler that ends the run: set
// whole before the flag.
static struct termios asking_modes;
static volatile sig_atomic_t asking_tty = -1;

void RestoreConsoleAfterBreak() {
  int tty = asking_tty;
  if (tty >= 0) tcsetattr(tty, TCSAFLUSH, &asking_modes);
}

bool AskOnConsole(const char* prompt, std::string& line) {
  int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty < 0) return false;
  struct termios saved;
  bool terminal = tcgetattr(tty, &saved) == 0;
  if (terminal) {
    struct termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    asking_modes = saved;
    // Set before echo goes off, so that a signal between the two finds the modes to restore.
    asking_tty = tty;
    tcsetattr(tty, TCSAFLUSH, &quiet);
  }
  ssize_t ignored = write(tty, prompt, std::strlen(prompt));
  bool ok = ReadLineFrom(tty, line);
  ignored = write(tty, "\n", 1);
  (void)ignored;
  if (terminal) tcsetattr(tty, TCSAFLUSH, &saved);
  // Cleared before the close, so that the handler never uses a closed descriptor.
  asking_tty = -1;
  close(tty);
  return ok;
}

bool ReadFirstLine(const std::string& file, std::string& line, std::string& message) {
  message.clear();
  if (file == "-") return ReadLineFrom(STDIN_FILENO, line);
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    message = file + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ReadLineFrom(fd, line);
  close(fd);
  return ok;
}

std::string ForConsole(const std::string& text) { return text; }
