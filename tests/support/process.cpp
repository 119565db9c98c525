#include "support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

[[noreturn]] void ExecChild(const ProgramCall& call) {
  if (!call.directory.empty() && chdir(call.directory.c_str()) != 0) _exit(126);
  for (const auto& [name, value] : call.env) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(call.program.c_str()));
  for (const std::string& a : call.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(call.program.c_str(), argv.data());
  _exit(127);
}

int WaitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramResult RunProgram(const ProgramCall& call) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  // Standard input goes through a file, so that a large input never blocks.
  std::string input_file = MakeTempDir() + "/stdin";
  WriteFile(input_file, call.input);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(input_file.c_str(), O_RDONLY);
    dup2(fd, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecChild(call);
  }
  close(in[0]);
  close(in[1]);
  close(out[1]);
  close(err[1]);
  ProgramResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_count = 2;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(call.deadline_seconds);
  bool killed = false;
  while (open_count > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!killed && left.count() <= 0) {
      // Its pipes close as it dies: the loop then ends with what it wrote.
      kill(pid, SIGKILL);
      killed = true;
    }
    int ready = poll(fds, 2, killed ? -1 : static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[65536];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        open_count--;
      } else {
        (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  result.status = WaitStatus(pid);
  RemoveTree(input_file.substr(0, input_file.rfind('/')));
  return result;
}

// Whether the program has ended, its status left for WaitStatus.  (waitpid
// takes no WNOWAIT: it fails at once, which would close the terminal on a
// program that is merely slow and end it with SIGHUP.)
static bool HasEnded(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

ProgramResult RunInTerminal(const ProgramCall& call, const std::vector<TerminalStep>& steps) {
  int master;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty");
  if (pid == 0) ExecChild(call);
  ProgramResult result;
  std::size_t seen = 0;
  auto read_some = [&](int timeout_ms) {
    pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    result.output.append(buffer, static_cast<std::size_t>(n));
    return true;
  };
  for (const TerminalStep& step : steps) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t found;
    while ((found = result.output.find(step.expect, seen)) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || (!read_some(200) && waitpid(pid, nullptr, WNOHANG) != 0)) {
        kill(pid, SIGKILL);
        WaitStatus(pid);
        close(master);
        result.status = -1;
        return result;
      }
    }
    seen = found + step.expect.size();
    // Give the program a moment to reach its read, as a person would.
    usleep(50000);
    if (step.before_typing) step.before_typing(pid);
    if (write(master, step.type.data(), step.type.size()) < 0) break;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (!read_some(100)) {
      if (HasEnded(pid) || std::chrono::steady_clock::now() > deadline) break;
    }
  }
  while (read_some(50)) {
  }
  struct termios modes;
  if (tcgetattr(master, &modes) == 0) result.terminal_lflag = static_cast<long>(modes.c_lflag);
  close(master);
  if (std::chrono::steady_clock::now() > deadline) kill(pid, SIGKILL);
  result.status = WaitStatus(pid);
  return result;
}

std::string MakeTempDir() {
  std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kivtest.XXXXXX";
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return name.data();
}

void RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    chmod(path.c_str(), 0700);
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) RemoveTree(path + "/" + e->d_name);
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

static void ListInto(const std::string& root, const std::string& prefix, std::vector<std::string>& out) {
  DIR* d = opendir((root + "/" + prefix).c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string rel = prefix + e->d_name;
    struct stat st;
    lstat((root + "/" + rel).c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      out.push_back(rel + "/");
      ListInto(root, rel + "/", out);
    } else {
      out.push_back(rel);
    }
  }
  closedir(d);
}

std::vector<std::string> ListTree(const std::string& root) {
  std::vector<std::string> out;
  ListInto(root, "", out);
  std::sort(out.begin(), out.end());
  return out;
}
