// Running the real programs from tests: with scripted standard input, or in a
// pseudo-terminal where answers are typed as a person types them.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProgramResult {
  int status = -1;     // exit status, or 128 + signal
  std::string output;  // standard output (and, in a terminal, everything shown)
  std::string errors;  // standard error (not in a terminal)
  long terminal_lflag = -1;  // in a terminal: the local modes the program left it in
};

// Where standard input comes from: a file holding `input`, a pipe that carries
// `input` and is then closed, or /dev/null.
enum class InputFrom { File, Pipe, Null };

struct ProgramCall {
  std::string program;
  std::vector<std::string> args;
  std::string directory;                                   // working directory; empty: the current one
  std::string input;                                       // standard input; closed after it
  std::vector<std::pair<std::string, std::string>> env;    // added to the environment
  int deadline_seconds = 60;                               // killed after this (status 128 + SIGKILL)
  InputFrom input_from = InputFrom::File;
  // Run as the unprivileged user 65534 when the tests run as root, where
  // permissions do not bind (see UnprivilegedRunProblem).
  bool unprivileged = false;
  int step_seconds = 10;  // in a terminal: how long the text of a step may take to appear
};

// Runs the program to its end, or kills it at its deadline, so that a program
// that hangs fails its test instead of stopping the suite.
ProgramResult RunProgram(const ProgramCall& call);

// The self-extracting module the tests put in front of archives: the build's
// own, or the one KIV_TEST_MODULE names, a build for another processor.
// Programs for that processor run through the launcher KIV_TEST_LAUNCHER
// names (qemu-i386), with the preloaded fault libraries of that processor
// (KIV_TEST_PRELOAD_DIR), and kivpack puts that module in front of the
// self-extracting programs it makes for this host.
const std::string& ModulePath();

// One step of a terminal dialogue: wait until the screen shows `expect` (after
// what earlier steps saw), then type `type`.
struct TerminalStep {
  std::string expect;
  std::string type;
  // What happens before the answer is typed (a signal, a look at the program's
  // state), given the program's process id.
  std::function<void(int pid)> before_typing = nullptr;
};

// Runs the program in a pseudo-terminal, plays the steps, then reads until it
// ends.  A step whose text never appears within step_seconds fails the run
// (status -1, output so far).  The terminal's own echo is part of the output.
ProgramResult RunInTerminal(const ProgramCall& call, const std::vector<TerminalStep>& steps);

// Whether a test that lacks its tool (Wine, qemu, dpkg) must fail rather than
// skip: KIV_TESTS_REQUIRE_TOOLS=1, which scripts/run-tests.sh sets, so that a
// green run means that everything ran.
bool ToolsRequired();
// In a test or its SetUp: unless available, ends the test for want of the
// tool named by why, skipped or, where every tool is required, failed.
#define KIV_NEEDS_TOOL(available, why)       \
  do {                                       \
    if (!(available)) {                      \
      if (ToolsRequired()) FAIL() << (why);  \
      GTEST_SKIP() << (why);                 \
    }                                        \
  } while (0)

// The user that unprivileged runs become when the tests run as root.
constexpr unsigned UnprivilegedId = 65534;

// Why an unprivileged run cannot be made here, or "" when it can: as root the
// module must start as user 65534 from the build tree.  Not root, every run is
// already unprivileged.
std::string UnprivilegedRunProblem();
// Gives a folder and everything below it to the unprivileged user (as root;
// otherwise the tests' own user owns it already).
void GiveToUnprivilegedUser(const std::string& path);

// Files and folders.
std::string MakeTempDir();
void RemoveTree(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// Writes root/rel, making the folders below root on the way, with mtime as
// its time.
void PutFile(const std::string& root, const std::string& rel, const std::string& data, long long mtime);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
// Every file and directory below root, as "relative/path" (directories end with '/').
std::vector<std::string> ListTree(const std::string& root);
