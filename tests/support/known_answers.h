// Known answers: archives made apart from this project's writer, each with the
// console text, exit status and extracted tree that a correct module gives.
// They are kept in tests/known-answers as they were made; the folder is read
// when the tests run, and a case that is missing fails.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"

// The folder of known answers ($KIV_KNOWN_ANSWERS, or tests/known-answers),
// or "" when it is not there.
std::string KnownAnswersFolder();
// The case folders to run: the one named by $KIV_KNOWN_ANSWER_CASE, or all of
// them when it is empty; none when they are not there.
std::vector<std::string> KnownAnswerCasesToRun();
// Why there is nothing to run, for the test's failure.
std::string KnownAnswersMissing();

// How one host runs its module on a case.
struct KnownAnswerHost {
  std::string module_path;   // the module put in front of archive.bin
  std::string program_name;  // "setup", or "setup.exe"
  std::vector<std::string> launcher;  // the program runs through this (Wine), if not empty
  std::function<ProgramResult(const ProgramCall&)> run = RunProgram;  // runs one call to its end
  int deadline_seconds = 60;          // how long one run may take
  std::vector<std::pair<std::string, std::string>> env;
  // The expected console text of a run, its placeholders given for the folder
  // that holds the program.
  std::function<std::string(const std::string& text, const std::string& program_folder)> expected_text;
  // The console text the module wrote, as UTF-8.
  std::function<std::string(const std::string& output)> console_text;
};

// The POSIX module: @@DIR@@ is the folder's path, the text UTF-8 (LC_ALL=C.UTF-8).
KnownAnswerHost PosixKnownAnswerHost();

// Runs every run of the case as its README says and checks status, console
// text (with '\' and '/' taken as one), the working folder against the
// expected tree, and that the program's folder is left as it was.
void CheckKnownAnswerCase(const std::string& name, const KnownAnswerHost& host);

// kivpack's reading verbs on the case's program: --extract and --test give
// the tree and the verdict that the module's runs give (kivpack's statuses:
// 0, 1 for a warning, 2 for anything worse), --list the status; the password,
// where a run types one, comes through --password-file.
void CheckKnownAnswerCaseWithKivpack(const std::string& name);
