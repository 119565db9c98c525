/*
 * Replays stored cases against a self-extracting program and compares what it does with what
 * case.json expects. One part finds the case folder and the names to run. The other builds a
 * case's program in a scratch folder, then for each run makes a new working folder, starts the
 * program there and compares status, console text and folder trees. The two check functions share
 * the helpers that build the program and compare trees; one runs the program itself, the other
 * hands it to kivpack as an archive.
 */
#include "support/known_answers.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "support/json.h"
#include "support/process.h"

namespace {

// Uses stat, which follows symbolic links, so a link to a folder counts as one; a path that cannot
// be examined counts as no folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The search resumes after the inserted text, so a replacement that itself contains from is not
// replaced again. from must not be empty: an empty string is found at every position.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

std::string Slashed(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// Every file below root with its bytes, and every folder (ending with '/').
std::map<std::string, std::string> TreeContents(const std::string& root) {
  std::map<std::string, std::string> tree;
  // A folder is stored with empty bytes under its name with the slash, so "a/" and an empty file
  // "a" are different keys and a file in a folder's place shows up as one missing and one
  // unexpected path.
  for (const std::string& rel : ListTree(root)) tree[rel] = rel.back() == '/' ? "" : ReadFile(root + "/" + rel);
  return tree;
}

// What differs between the expected tree and the one found, one line a path.
std::string TreeDifferences(const std::map<std::string, std::string>& want,
                            const std::map<std::string, std::string>& found) {
  // Stays empty when the trees agree, which is what the callers compare with. The first loop finds
  // lost and changed paths, the second those that only the found tree has.
  std::string report;
  for (const auto& [rel, bytes] : want) {
    auto it = found.find(rel);
    if (it == found.end())
      report += "  missing: " + rel + "\n";
    else if (it->second != bytes)
      report += "  different: " + rel + " (" + std::to_string(it->second.size()) + " bytes, expected " +
                std::to_string(bytes.size()) + ")\n";
  }
  for (const auto& [rel, bytes] : found)
    if (want.count(rel) == 0) report += "  unexpected: " + rel + "\n";
  return report;
}

// Makes program_folder with the case's program in it, the module in front of
// archive.bin under program_name, and its further volumes beside it as
// setup.k00, setup.k01, ...; returns the program's path.
std::string PutCaseProgram(const std::string& case_folder, const JsonValue& spec, const std::string& module_path,
                           const std::string& program_folder, const std::string& program_name) {
  mkdir(program_folder.c_str(), 0755);
  const std::string program = program_folder + "/" + program_name;
  WriteFile(program, ReadFile(module_path) + ReadFile(case_folder + "/archive.bin"));
  // WriteFile creates an ordinary file without execute permission, so the program could not be
  // started without this.
  chmod(program.c_str(), 0755);
  // A case without "volumes" yields a null value, whose list is empty, so nothing is copied. A
  // suffix ".k00" copies archive.k00 to setup.k00, whatever program_name is.
  for (const JsonValue& suffix : spec["volumes"].items)
    WriteFile(program_folder + "/setup" + suffix.text, ReadFile(case_folder + "/archive" + suffix.text));
  return program;
}

}  // namespace

std::string KnownAnswersFolder() {
  const char* given = std::getenv("KIV_KNOWN_ANSWERS");
  // An empty variable counts as unset. One that names no folder gives "" and does not fall back to
  // the built-in path.
  std::string folder = given != nullptr && *given != '\0' ? given : KNOWN_ANSWERS_DIR;
  return IsFolder(folder) ? folder : "";
}

std::vector<std::string> KnownAnswerCasesToRun() {
  std::vector<std::string> names;
  std::string folder = KnownAnswersFolder();
  if (folder.empty()) return names;
  const char* one = std::getenv("KIV_KNOWN_ANSWER_CASE");
  if (one != nullptr && *one != '\0') {
    // A name that matches no folder leaves the list empty, and KnownAnswersMissing then reports
    // that name.
    if (IsFolder(folder + "/" + one)) names.push_back(one);
    return names;
  }
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.' && IsFolder(folder + "/" + e->d_name)) names.push_back(e->d_name);
    closedir(d);
  }
  // readdir returns entries in no fixed order; sorting keeps the order of cases the same from run
  // to run.
  std::sort(names.begin(), names.end());
  return names;
}

std::string KnownAnswersMissing() {
  const char* one = std::getenv("KIV_KNOWN_ANSWER_CASE");
  if (KnownAnswersFolder().empty()) return "no known answers in " KNOWN_ANSWERS_DIR;
  if (one != nullptr && *one != '\0') return std::string("the known answers have no case ") + one;
  return "the known answers hold no case";
}

KnownAnswerHost PosixKnownAnswerHost() {
  KnownAnswerHost host;
  host.module_path = ModulePath();
  host.program_name = "setup";
  host.env = {{"LC_ALL", "C.UTF-8"}};
  host.expected_text = [](const std::string& text, const std::string& program_folder) {
    std::string out = text;
    ReplaceAll(out, "@@DIR@@", program_folder);
    return out;
  };
  host.console_text = [](const std::string& output) { return output; };
  return host;
}

void CheckKnownAnswerCase(const std::string& name, const KnownAnswerHost& host) {
  const std::string case_folder = KnownAnswersFolder() + "/" + name;
  const JsonValue spec = ParseJson(ReadFile(case_folder + "/case.json"));
  // A fatal assertion returns from this function only. Both come before the scratch folder is
  // made, so nothing is left behind, and without them a case with no runs would pass unchecked.
  ASSERT_EQ(spec["runs"].kind, JsonValue::Array) << name << ": case.json has no runs";
  ASSERT_FALSE(spec["runs"].items.empty()) << name;

  const std::string scratch = MakeTempDir();
  const std::string program_folder = scratch + "/program";
  const std::string program = PutCaseProgram(case_folder, spec, host.module_path, program_folder, host.program_name);
  // Taken once, before the first run, so every run is compared with the program's folder as it was
  // built.
  const auto program_files = TreeContents(program_folder);

  int n = 0;
  for (const JsonValue& run : spec["runs"].items) {
    const std::string cmd = run["cmd"].text;
    SCOPED_TRACE(name + ", run " + std::to_string(n) + ": " + cmd);
    const std::string work = scratch + "/work" + std::to_string(n++);
    mkdir(work.c_str(), 0755);

    // "x" is the run without an argument; any other command is split on blanks.
    std::vector<std::string> command = host.launcher;
    command.push_back(program);
    if (cmd != "x") {
      std::istringstream words(cmd);
      for (std::string word; words >> word;) command.push_back(word);
    }
    ProgramCall call;
    // With a launcher, that is what gets started and the program becomes its first argument:
    // launcher {L} and cmd "-t" give program L with arguments {setup path, "-t"}. Without one,
    // command[0] is the program.
    call.program = command[0];
    call.args.assign(command.begin() + 1, command.end());
    call.directory = work;
    call.env = host.env;
    // A run without "stdin" reads /dev/null, while an empty "stdin" string gives a pipe that is
    // closed at once.
    call.input_from = run["stdin"].IsNull() ? InputFrom::Null : InputFrom::Pipe;
    call.input = run["stdin"].text;
    call.deadline_seconds = host.deadline_seconds;
    ProgramResult r = host.run(call);

    std::string shown = host.console_text(r.output);
    EXPECT_EQ(r.status, static_cast<int>(run["exit"].number)) << shown << r.errors;
    EXPECT_EQ(Slashed(shown), Slashed(host.expected_text(run["stdout"].text, program_folder)));
    std::map<std::string, std::string> want;
    // A run without "tree" keeps want empty, so it must leave its working folder empty.
    if (!run["tree"].IsNull()) want = TreeContents(case_folder + "/" + run["tree"].text);
    EXPECT_EQ(TreeDifferences(want, TreeContents(work)), "") << "the working folder differs from the expected tree";
    EXPECT_EQ(TreeDifferences(program_files, TreeContents(program_folder)), "") << "the program's folder changed";
  }
  RemoveTree(scratch);
}

void CheckKnownAnswerCaseWithKivpack(const std::string& name) {
  const std::string case_folder = KnownAnswersFolder() + "/" + name;
  const JsonValue spec = ParseJson(ReadFile(case_folder + "/case.json"));
  ASSERT_EQ(spec["runs"].kind, JsonValue::Array) << name << ": case.json has no runs";

  const std::string scratch = MakeTempDir();
  const std::string program_folder = scratch + "/program";
  const std::string program = PutCaseProgram(case_folder, spec, ModulePath(), program_folder, "setup");
  const auto program_files = TreeContents(program_folder);

  int n = 0;
  for (const JsonValue& run : spec["runs"].items) {
    const std::string cmd = run["cmd"].text;
    SCOPED_TRACE(name + ", run " + std::to_string(n) + ": " + cmd);
    const std::string work = scratch + "/work" + std::to_string(n++);
    mkdir(work.c_str(), 0755);
    // Only these three commands have a matching kivpack verb; any other leaves verb empty and the
    // run is skipped.
    const std::string verb = cmd == "x" ? "--extract" : cmd == "-t" ? "--test" : cmd == "-v" ? "--list" : "";
    if (verb.empty()) continue;  // a run of the module's own switches only
    ProgramCall call{KIVPACK_PATH, {verb, program}, work, "", {{"LC_ALL", "C.UTF-8"}}};
    // The password is the first line typed, when the run types one.
    const std::string typed = run["stdin"].IsNull() ? "" : run["stdin"].text;
    // Without a line break find gives npos and substr takes the whole text; "abc\ny\n" gives
    // "abc".
    const std::string first_line = typed.substr(0, typed.find('\n'));
    if (!first_line.empty() && verb != "--list") {
      call.args.insert(call.args.begin(), {"--password-file", "-"});
      call.input = first_line + "\n";
    }
    ProgramResult r = RunProgram(call);
    const int module_status = static_cast<int>(run["exit"].number);
    // Module statuses 0 and 1 are expected unchanged, and anything higher becomes 2, so a module
    // status of 7 expects 2 here.
    EXPECT_EQ(r.status, module_status <= 1 ? module_status : 2) << r.output << r.errors;
    std::map<std::string, std::string> want;
    if (!run["tree"].IsNull()) want = TreeContents(case_folder + "/" + run["tree"].text);
    EXPECT_EQ(TreeDifferences(want, TreeContents(work)), "") << "the working folder differs from the expected tree";
    EXPECT_EQ(TreeDifferences(program_files, TreeContents(program_folder)), "") << "the program's folder changed";
  }
  RemoveTree(scratch);
}
