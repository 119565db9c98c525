// kivpack's answers to the questions that the module's extraction puts: they
// come from the command line, never from a prompt in the middle of a run, but
// for the password, which a terminal may give when no file does.  Linked into
// kivpack in place of the module's runtime/prompts.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "write/code_page.h"
#include "terminal/password.h"
#include "read/read_archive.h"
#include "write/windows_names.h"
#include "platform/files.h"
#include "runtime/console.h"
#include "runtime/prompts.h"
#include "runtime/run_state.h"

namespace {
// The question answered last, for the line that the answer "rename" reads.
bool renaming = false;
}  // namespace

// Rename: the module reads the new name into the path it asked about, so the
// buffer holds that path.  The answer is the first name PATH.N that is free.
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

char* ReadConsoleLine(char* buffer, bool* end_of_input) {
  bool answered = renaming && NextFreeName(buffer);
  if (!renaming) buffer[0] = '\0';  // a comment's pause goes on at once
  if (end_of_input != nullptr) *end_of_input = renaming && !answered;
  renaming = false;
  return buffer;
}

void ReadHiddenLine(char* buffer, const char*) { buffer[0] = '\0'; }

Answer AskChoice(const char* list) {
  if (std::strcmp(list, GetMessageText(AnswersOverwrite)) == 0) {
    switch (read_state.options.overwrite) {
      case Overwrite::Always: return AnswerYes;
      case Overwrite::Rename: renaming = true; return AnswerRename;
      case Overwrite::Never: return AnswerNo;
    }
  }
  // Whether the password given serves the next entry too: it serves them all.
  if (std::strcmp(list, GetMessageText(AnswersYesNoAll)) == 0) return AnswerAll;
  // Another disk: there is none to wait for.
  return NoAnswer;
}

bool AskPassword(const char* entry_name) {
  std::string& password = read_state.password;
  if (password.empty() && read_state.options.password_file.empty()) {
    std::string prompt = std::string("Password for ") + ShownName(entry_name) + ": ";
    std::fflush(stdout);
    if (!AskPasswordOnTerminal(prompt, password)) password.clear();
  }
  if (password.empty()) {
    ConsolePrint("\n%s is encrypted: give its password with --password-file, or on a terminal",
                 ShownName(entry_name));
    return false;
  }
  // Bytes that are no UTF-8 are taken as they are: a password given in code
  // page 850 already.
  std::string key = password;
  if (read_state.windows_program && !IsAscii(password) && !ToCodePage850(password, key)) key = password;
  std::size_t n = key.size() < PasswordCapacity - 1 ? key.size() : PasswordCapacity - 1;
  std::memcpy(run_state.password, key.data(), n);
  std::fill(key.begin(), key.end(), '\0');
  run_state.password[n] = '\0';
  return true;
}

bool EntryWanted(const char* name) {
  if (!NameWanted(name)) return false;
  NoteFolderEntry();
  return true;
}
