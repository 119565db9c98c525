// kivpack's answers to the questions that the module's extraction puts: they
// come from the command line, never from a prompt in the middle of a run, but
// for the password, which a terminal may give when no file does.
#include "read/read_answers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "system/code_page.h"
#include "system/console_lines.h"
#include "terminal/password.h"
#include "read/read_console.h"
#include "read/read_state.h"
#include "archive/walk.h"
#include "platform/files.h"
#include "runtime/shown_text.h"
#include "startup/run.h"

// Rename: the answer is the first name PATH.N that is free, left in path.
static bool NextFreeName(char* path) {
  const std::size_t length = std::strlen(path);
  for (int n = 1; n < 1000; n++) {
    char suffix[8];
    int suffix_length = std::snprintf(suffix, sizeof suffix, ".%d", n);
    if (length + static_cast<std::size_t>(suffix_length) >= static_cast<std::size_t>(PathCapacity)) return false;
    char candidate[PathCapacity];
    std::memcpy(candidate, path, length);
    std::memcpy(candidate + length, suffix, static_cast<std::size_t>(suffix_length) + 1);
    if (KindOfName(candidate) == NameFree) {
      std::memcpy(path, candidate, length + static_cast<std::size_t>(suffix_length) + 1);
      return true;
    }
  }
  return false;
}

static Answer OverwritePolicy(char* path) {
  switch (read_state.options.overwrite) {
    case Overwrite::Always: return AnswerYes;  // never asked: the run replaces all
    case Overwrite::Never:
      std::printf("\nKeeping     %s (it already exists)", ShownName(path));
      return AnswerNo;
    case Overwrite::Rename:
      std::printf("\n%s exists: extracting under a new name", ShownName(path));
      // No free name: the file is kept, and the entry not extracted.
      return NextFreeName(path) ? AnswerRename : NoAnswer;
  }
  return NoAnswer;
}

static bool PasswordGiven(const char* entry_name, char* given) {
  std::string& password = read_state.password;
  if (password.empty() && read_state.options.password_file.empty()) {
    std::string prompt = std::string("Password for ") + ShownName(entry_name) + ": ";
    std::fflush(stdout);
    if (!AskPasswordOnTerminal(prompt, password)) password.clear();
  }
  if (password.empty()) {
    std::printf("\n%s is encrypted: give its password with --password-file, or on a terminal", ShownName(entry_name));
    return false;
  }
  // Bytes that are no UTF-8 are taken as they are: a password given in code
  // page 850 already.
  std::string key = password;
  if (read_state.windows_program && !IsAscii(password) && !ToCodePage850(password, key)) key = password;
  std::size_t n = key.size() < PasswordCapacity - 1 ? key.size() : PasswordCapacity - 1;
  std::memcpy(given, key.data(), n);
  std::fill(key.begin(), key.end(), '\0');
  given[n] = '\0';
  return true;
}

// The password given serves every entry.
static Answer KeepPassword(const char*) { return AnswerAll; }

// Removable drives are never asked for: there is no disk to wait for.
static bool NoNextDisk(const char*) { return false; }

// A comment never waits for a key.
static bool GoOnAfterComment() { return true; }

// Notes the entry the module is about to extract, when a folder, for its
// time (see ReadState::folder_times).
static void NoteFolderEntry() {
  const EntryHeader& e = archive_state.entry;
  if (read_state.options.verb != ReadVerb::Extract || !(e.attr & AttrDirectory)) return;
  char path[PathCapacity];
  if (MakeRelativePath(e.name, path)) return;  // never made
  std::string host = path;
  for (char& c : host)
    if (c == '\\') c = '/';
  read_state.folder_times.emplace_back(host, e.ftime);
}

static bool EntryWanted(const char* name) {
  if (!NameWanted(name)) return false;
  NoteFolderEntry();
  return true;
}

// Ctrl+C (or a SIGTERM, a SIGHUP): the module has removed the file it was
// writing; kivpack ends as a shell reports a run that Ctrl+C stopped.
static void OnBreak() {
  WipePassword();
  RestoreConsoleAfterBreak();
  std::_Exit(130);
}

// A fatal end inside the module's code: the module has closed and removed
// what it held; kivpack ends with its own status.
static void EndRead(int module_status) {
  std::fputs("\n", stdout);  // the module's lines begin with their line break
  std::fflush(stdout);
  std::fill(read_state.password.begin(), read_state.password.end(), '\0');
  std::_Exit(ReadStatus(module_status));
}

const RunUser reading_user = {
    .message_text = ReadingText,
    .write = WriteReadingOutput,
    .write_comment = WriteReadingComment,
    .ask_overwrite = OverwritePolicy,
    .ask_password = PasswordGiven,
    .ask_keep_password = KeepPassword,
    .ask_next_disk = NoNextDisk,
    .page_comment = GoOnAfterComment,
    .entry_wanted = EntryWanted,
    .on_break = OnBreak,
    .end = EndRead,
};
