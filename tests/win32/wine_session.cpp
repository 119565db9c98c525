#include "win32/wine_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "support/locales.h"

const WindowsBuild& Win64Build() {
  static const WindowsBuild build{"x86_64", WIN64_MODULE_PATH, WINE64_PATH, 120, false};
  return build;
}

const WindowsBuild& ShippedBuild() {
  static const WindowsBuild build{"i686", WIN32_MODULE_PATH, WINE_PATH, 600, true};
  return build;
}

// Wine takes its code pages from the locale named in the environment,
// installed or not.  Where qemu-i386 runs Wine's 32-bit loader, it must keep
// the 3 GiB of a 32-bit process's address space for the guest, or the loader
// cannot map the shared user data at its fixed address; the prefix's creation
// needs it as much as the runs.  A machine that runs 32-bit code itself
// ignores the variable.  The loader's memory errors stay on, so that a start
// that fails says why.
// The French locale in UTF-8, made for the session (support/locales.h) where
// the system has none: Wine reads this disk's names in the character set of
// its locale, and a user's Windows has café.txt as four letters and an
// extension.

std::vector<std::pair<std::string, std::string>> WineEnv() {
  return {{"WINEPREFIX", WINE_PREFIX_PATH},
          {"WINEDEBUG", "-all,err+virtual"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
          {"QEMU_RESERVED_VA", "0xc0000000"},
          {"LC_ALL", "fr_FR.UTF-8"},
          {"LOCPATH", TestLocalesPath()}};
}

// Runs a Wine program with no standard streams of the test's: the helper
// processes that the first program of a Wine session starts (the server, the
// services) inherit them and live on, and would keep the pipes of RunProgram
// open until they end.
static int RunDetached(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (const auto& [name, value] : WineEnv()) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The session is wine64's; the 32-bit loader must be there too, since the
// prefix is made with its 32-bit half.
bool WineReady(const WindowsBuild& build) {
  return Exists(build.module) && Exists(build.loader) && Exists(WINE_PATH) && Exists(WINE64_PATH);
}

static std::string WineServerPath() {
  std::string wine = WINE64_PATH;
  return wine.substr(0, wine.rfind('/') + 1) + "wineserver";
}

// Makes the prefix: wineboot of wine64 sets up its 64-bit system folder and
// runs the 32-bit loader for the 32-bit one (syswow64).  That loader's start
// can fail quietly, leaving a prefix that runs only 64-bit programs: the 32-bit
// folder must hold its kernel32.dll.
static bool MakePrefix() {
  return RunDetached(WINE64_PATH, {"wineboot", "--init"}) == 0 &&
         Exists(WINE_PREFIX_PATH "/drive_c/windows/syswow64/kernel32.dll");
}

// A 64-bit Windows, as most users of the 32-bit program have: the prefix and
// the session's own processes are 64-bit (wine64); the shipped program runs
// as the 32-bit process it is, under the 32-bit loader.
//
// The prefix is made once, by whichever test gets there first; the others
// wait for it on a lock.  Then each test program asks for a server that
// outlives the runs by ten minutes, so that the session (its services, its
// devices) starts once and the runs find it ready.
void StartWine() {
  static bool started = false;
  if (started) return;
  int lock = open(WINE_PREFIX_PATH ".lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  ASSERT_GE(lock, 0);
  flock(lock, LOCK_EX);
  // The session's server and every run take it, or the console's input and
  // the runs' names are read in two character sets.
  EXPECT_TRUE(MakeTestLocale("fr_FR.UTF-8", "fr_FR", "UTF-8")) << "localedef made no fr_FR.UTF-8 locale (Debian's locales)";
  // The server first, so that the one that serves the runs is this one; it
  // needs the prefix's folder.
  mkdir(WINE_PREFIX_PATH, 0755);
  RunDetached(WineServerPath(), {"-p600"});  // fails harmlessly when one is running
  const std::string ready = WINE_PREFIX_PATH "/kiv-ready";
  if (!Exists(ready)) {
    // Under qemu-i386 a first start has been seen to fail now and then: once
    // more, on a new prefix.
    bool made = MakePrefix();
    if (!made) {
      RunDetached(WineServerPath(), {"-k"});
      RemoveTree(WINE_PREFIX_PATH);
      mkdir(WINE_PREFIX_PATH, 0755);
      RunDetached(WineServerPath(), {"-p600"});
      made = MakePrefix();
    }
    if (made) WriteFile(ready, "");
    EXPECT_TRUE(made) << "wineboot --init made no prefix with a 32-bit system folder";
  }
  // The session's own processes (services, devices) start here, apart from
  // any test's pipes: started by a run, they would hold its output open until
  // the session ends.  Under wine64 this takes seconds; it does nothing when
  // the session is up.
  RunDetached(WINE64_PATH, {"wineboot"});
  flock(lock, LOCK_UN);
  close(lock);
  started = true;
}

// Whether a run ended before the program ran: status 1, nothing on standard
// output, and on standard error the loader's lines alone (or nothing).  The
// module never ends so: its status 1 comes with the lines of the entries it
// could not make.
static bool FailedStart(const ProgramResult& r) {
  if (r.status != 1 || !r.output.empty()) return false;
  std::istringstream lines(r.errors);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && !line.starts_with("err:") && !line.starts_with("wine:")) return false;
  return true;
}

constexpr int MostStarts = 4;  // the first, and three more

ProgramResult RunStartingAgain(const WindowsBuild& build, const ProgramCall& call) {
  const auto begin = std::chrono::steady_clock::now();
  ProgramResult r;
  int starts = 0;
  do {
    r = RunProgram(call);
  } while (++starts < MostStarts && FailedStart(r));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
  if (build.emulated || starts > 1)
    std::printf("[ %s run ] %s: %d start%s, %.0f s\n", build.name, call.args.empty() ? "" : call.args[0].c_str(),
                starts, starts == 1 ? "" : "s", took.count());
  return r;
}

// In a terminal the loader's lines come among the console's own text: a start
// that failed is told by the loader's message for the fault seen.
static bool FailedTerminalStart(const ProgramResult& r) {
  return r.status != 0 && r.output.find("failed to map the shared user data") != std::string::npos;
}

ProgramResult RunInTerminalStartingAgain(const WindowsBuild& build, const ProgramCall& call,
                                         const std::vector<TerminalStep>& steps) {
  ProgramResult r;
  int starts = 0;
  do {
    r = RunInTerminal(call, steps);
  } while (++starts < MostStarts && FailedTerminalStart(r));
  if (starts > 1) std::printf("[ %s run in a terminal ] %d starts\n", build.name, starts);
  return r;
}

ProgramResult RunUnderWine(const WindowsBuild& build, const std::string& program,
                           const std::vector<std::string>& args, const std::string& directory,
                           const std::string& input, const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> wine_args{program};
  wine_args.insert(wine_args.end(), args.begin(), args.end());
  std::vector<std::pair<std::string, std::string>> all = WineEnv();
  all.insert(all.end(), env.begin(), env.end());  // set later, so they win
  ProgramCall call{build.loader, wine_args, directory, input, all};
  call.deadline_seconds = build.deadline_seconds;
  return RunStartingAgain(build, call);
}
