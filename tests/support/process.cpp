#include "support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// Becomes user and group 65534, without supplementary groups, when root.
bool DropPrivileges() {
  if (geteuid() != 0) return true;
  return setgroups(0, nullptr) == 0 && setgid(UnprivilegedId) == 0 && setuid(UnprivilegedId) == 0;
}

const char* TestSetting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The processor an ELF program is built for; 0 for anything else.
std::uint16_t ElfMachine(const char* path) {
  unsigned char head[20] = {};
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return 0;
  std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n < sizeof head || std::memcmp(head, "\x7f" "ELF", 4) != 0) return 0;
  return static_cast<std::uint16_t>(head[18] | head[19] << 8);
}

// True for an ELF program built for another processor than the tests' own
// (a 32-bit module beside 64-bit tests, or the other way round).
bool IsForeignProgram(const std::string& path) {
  static const std::uint16_t own = ElfMachine("/proc/self/exe");
  std::uint16_t machine = ElfMachine(path.c_str());
  return machine != 0 && machine != own;
}

// The command line that runs call: the program itself, or the launcher with
// the program after it.  A foreign program gets its environment's preloads
// through the launcher (the launcher itself must not load them), taken from
// KIV_TEST_PRELOAD_DIR under the same file names.  kivpack gets the module
// under test when it makes a self-extracting program for this host.
std::vector<std::string> CommandLine(const ProgramCall& call, std::vector<std::string>& host_env_skipped) {
  std::vector<std::string> line;
  const char* launcher = TestSetting("KIV_TEST_LAUNCHER");
  if (launcher != nullptr && IsForeignProgram(call.program)) {
    line.push_back(launcher);
    const char* preload_dir = TestSetting("KIV_TEST_PRELOAD_DIR");
    for (const auto& [name, value] : call.env) {
      if (name != "LD_PRELOAD") continue;
      host_env_skipped.push_back(name);
      std::string file = value.substr(value.rfind('/') + 1);
      line.push_back("-E");
      line.push_back("LD_PRELOAD=" + std::string(preload_dir != nullptr ? preload_dir : ".") + "/" + file);
    }
  }
  line.push_back(call.program);
  const std::vector<std::string>& args = call.args;
  bool sfx = std::find(args.begin(), args.end(), "--sfx") != args.end();
  bool chosen = std::find(args.begin(), args.end(), "--module") != args.end() ||
                std::find(args.begin(), args.end(), "--target") != args.end();
  if (call.program == KIVPACK_PATH && sfx && !chosen && ModulePath() != KIVSFX_PATH) {
    line.push_back("--module");
    line.push_back(ModulePath());
  }
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

[[noreturn]] void ExecChild(const ProgramCall& call) {
  signal(SIGPIPE, SIG_DFL);  // the tests ignore it; the program starts as any program does
  if (call.unprivileged && !DropPrivileges()) _exit(125);
  if (!call.directory.empty() && chdir(call.directory.c_str()) != 0) _exit(126);
  std::vector<std::string> skipped;
  std::vector<std::string> line = CommandLine(call, skipped);
  for (const auto& [name, value] : call.env)
    if (std::find(skipped.begin(), skipped.end(), name) == skipped.end()) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> argv;
  for (std::string& a : line) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

int WaitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

const std::string& ModulePath() {
  static const std::string path = [] {
    const char* given = TestSetting("KIV_TEST_MODULE");
    return std::string(given != nullptr ? given : KIVSFX_PATH);
  }();
  return path;
}

ProgramResult RunProgram(const ProgramCall& call) {
  // A program that ends before it has read its input must not end the tests.
  signal(SIGPIPE, SIG_IGN);
  int in[2] = {-1, -1}, out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  if (call.input_from == InputFrom::Pipe && pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  // Input from a file never blocks, however large.
  std::string input_folder;
  if (call.input_from == InputFrom::File) {
    input_folder = MakeTempDir();
    WriteFile(input_folder + "/stdin", call.input);
  }
  pid_t pid = fork();
  if (pid == 0) {
    // A session of its own, without a terminal: a program that would ask one
    // (a password) finds none, and never waits on the terminal of the tests.
    setsid();
    int fd = call.input_from == InputFrom::Pipe ? in[0]
             : call.input_from == InputFrom::Null ? open("/dev/null", O_RDONLY)
                                                  : open((input_folder + "/stdin").c_str(), O_RDONLY);
    dup2(fd, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecChild(call);
  }
  close(out[1]);
  close(err[1]);
  if (in[0] >= 0) close(in[0]);
  ProgramResult result;
  // The output pipes, and the input pipe while input is left to write.
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}};
  std::size_t input_sent = 0;
  if (in[1] >= 0 && call.input.empty()) {
    close(in[1]);
    fds[2].fd = -1;
  }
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
    int ready = poll(fds, 3, killed ? -1 : static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(fds[2].fd, call.input.data() + input_sent, call.input.size() - input_sent);
      if (n > 0) input_sent += static_cast<std::size_t>(n);
      if (n < 0 || input_sent == call.input.size()) {
        close(fds[2].fd);
        fds[2].fd = -1;
      }
    }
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
  if (fds[2].fd >= 0) close(fds[2].fd);
  result.status = WaitStatus(pid);
  if (!input_folder.empty()) RemoveTree(input_folder);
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(call.step_seconds);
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
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2 * call.step_seconds);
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

bool ToolsRequired() {
  const char* required = std::getenv("KIV_TESTS_REQUIRE_TOOLS");
  return required != nullptr && std::string(required) == "1";
}

std::string UnprivilegedRunProblem() {
  if (geteuid() != 0) return "";
  // The module itself tells: as user 65534 it must start and show its help.
  static const std::string problem = [] {
    ProgramResult r = RunProgram({KIVSFX_PATH, {"-?"}, "/", "", {}, 60, InputFrom::Null, true});
    if (r.status == 7) return std::string();
    return "the module cannot run as user 65534 here (status " + std::to_string(r.status) +
           "): the build folder must be open to all users";
  }();
  return problem;
}

static void ChownTree(const std::string& path) {
  if (lchown(path.c_str(), UnprivilegedId, UnprivilegedId) != 0) throw std::runtime_error("lchown " + path);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ChownTree(path + "/" + e->d_name);
    closedir(d);
  }
}

void GiveToUnprivilegedUser(const std::string& path) {
  if (geteuid() == 0) ChownTree(path);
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

void PutFile(const std::string& root, const std::string& rel, const std::string& data, long long mtime) {
  std::string path = root + "/" + rel;
  for (std::size_t i = root.size() + 1; (i = path.find('/', i)) != std::string::npos; i++)
    mkdir(path.substr(0, i).c_str(), 0755);
  WriteFile(path, data);
  struct timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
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
