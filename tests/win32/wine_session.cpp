#include "win32/wine_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Wine takes its code pages from the locale named in the environment,
// installed or not.
std::vector<std::pair<std::string, std::string>> WineEnv() {
  return {{"WINEPREFIX", WINE_PREFIX_PATH},
          {"WINEDEBUG", "-all"},
          {"WINEDLLOVERRIDES", "mscoree,mshtml="},
          {"LC_ALL", "fr_FR.UTF-8"}};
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

bool WineReady() { return Exists(WIN32_MODULE_PATH) && Exists(WINE_PATH) && Exists(WINE64_PATH); }

static std::string WineServerPath() {
  std::string wine = WINE_PATH;
  return wine.substr(0, wine.rfind('/') + 1) + "wineserver";
}

// A 64-bit Windows, as most users of the 32-bit program have: the prefix and
// the session's own processes are 64-bit (wine64), and the program runs as
// the 32-bit process it is, under the 32-bit loader.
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
  // The server first, so that the one that serves the runs is this one; it
  // needs the prefix's folder.
  mkdir(WINE_PREFIX_PATH, 0755);
  RunDetached(WineServerPath(), {"-p600"});  // fails harmlessly when one is running
  const std::string ready = WINE_PREFIX_PATH "/kiv-ready";
  if (!Exists(ready)) {
    // Under qemu-i386 a first start has been seen to fail now and then: once
    // more, on a new prefix.
    int status = RunDetached(WINE64_PATH, {"wineboot", "--init"});
    if (status != 0) {
      RunDetached(WineServerPath(), {"-k"});
      RemoveTree(WINE_PREFIX_PATH);
      mkdir(WINE_PREFIX_PATH, 0755);
      RunDetached(WineServerPath(), {"-p600"});
      status = RunDetached(WINE64_PATH, {"wineboot", "--init"});
    }
    if (status == 0) WriteFile(ready, "");
    EXPECT_EQ(status, 0) << "wineboot --init";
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

ProgramResult RunUnderWine(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory, const std::string& input,
                           const std::vector<std::pair<std::string, std::string>>& env) {
  std::vector<std::string> wine_args{program};
  wine_args.insert(wine_args.end(), args.begin(), args.end());
  std::vector<std::pair<std::string, std::string>> all = WineEnv();
  all.insert(all.end(), env.begin(), env.end());  // set later, so they win
  ProgramCall call{WINE_PATH, wine_args, directory, input, all};
  call.deadline_seconds = WineDeadlineSeconds;
  return RunProgram(call);
}
