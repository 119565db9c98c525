// Console input and the questions put to the user.
#include "runtime/prompts.h"

#include <cstring>

#include "runtime/console.h"
#include "runtime/run_state.h"
#include "platform/console_io.h"

// Removes the line end: every trailing carriage return or line feed.
static void StripLineEnd(char* line) {
  for (std::size_t n = std::strlen(line); n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n'); n--)
    line[n - 1] = '\0';
}

char* ReadConsoleLine(char* buffer, bool* end_of_input) {
  // One byte is held back for the terminating zero, so buffer must hold LineCapacity bytes.
  int count = ReadConsoleBytes(buffer, LineCapacity - 1, false, nullptr);
  // A negative count means that nothing could be read. An empty line counts as an answer and
  // leaves this false.
  if (end_of_input != nullptr) *end_of_input = count < 0;
  buffer[count < 0 ? 0 : count] = '\0';
  StripLineEnd(buffer);
  return buffer;
}

void ReadHiddenLine(char* buffer, const char* prompt) {
  int count = ReadConsoleBytes(buffer, PasswordCapacity - 1, true, prompt);
  buffer[count < 0 ? 0 : count] = '\0';
  StripLineEnd(buffer);
}

Answer AskChoice(MessageId list) {
  char work[80];
  char options[5][40];
  int count = 0;
  // A copy is cut up, since the search below blanks each underscore that it has used.
  std::strncpy(work, GetMessageText(list), sizeof work - 1);
  work[sizeof work - 1] = '\0';
  // Each option is first copied to the end of the text, then cut at the next underscore:
  // "_Oui_Non_Tous" gives "Oui", "Non" and "Tous". At most five are taken.
  for (char* mark = std::strchr(work, '_'); mark != nullptr && count < 5; mark = std::strchr(work, '_')) {
    char* option = options[count++];
    std::strncpy(option, mark + 1, sizeof options[0] - 1);
    option[sizeof options[0] - 1] = '\0';
    *mark = ' ';
    if (char* next = std::strchr(option, '_')) *next = '\0';
  }
  for (int i = 0; i < count; i++) ConsolePrint(i == 0 ? "  %s" : "/%s", options[i]);
  ConsolePrint(" ");

  char line[LineCapacity];
  bool end_of_input;
  ReadConsoleLine(line, &end_of_input);
  if (end_of_input) return NoAnswer;
  // Only the first character counts. An empty line gives a zero here.
  int key = UpperConsoleChar(static_cast<unsigned char>(line[0]));
  int result = NoOption;
  // The key is upper case by now, so an option must begin with its capital to match. If two begin
  // alike, the later one wins.
  for (int i = 0; i < count; i++)
    if (static_cast<unsigned char>(options[i][0]) == key) result = i + 1;
  // The place counted from 1 is the Answer itself: 'n' typed at "_Oui_Non_Tous" gives 2, AnswerNo.
  // The order in the catalogue must therefore follow the enum.
  return static_cast<Answer>(result);
}

Answer AskOverwrite(char* path) {
  PrintMessage(AlreadyExists, ShownName(path));
  Answer choice = AskChoice(AnswersOverwrite);
  if (choice == AnswerRename) {
    PrintMessage(EnterNewName);
    bool end_of_input;
    // The new name replaces the old one in the caller's buffer, which needs room for LineCapacity
    // bytes.
    ReadConsoleLine(path, &end_of_input);
    if (end_of_input) return NoAnswer;
  }
  return choice;
}

// The entry's name without its directory part, for the password prompt.
static const char* BaseName(const char* name) {
  const char* base = nullptr;
  for (const char* p = name; *p != '\0'; p++)
    if (*p == '\\' || *p == '/') base = p + 1;
  if (base != nullptr) return base;
  // A colon counts only when there is no separator: "C:a.txt" gives "a.txt", but "dir/a:b" gives
  // "a:b".
  if (const char* colon = std::strchr(name, ':')) return colon + 1;
  return name;
}

bool AskPassword(const char* entry_name, char* password) {
  // Two catalogue texts and a name: far below the formatter's limit.
  char prompt[FormatLimit];
  FormatText(prompt, "\n%s%s%s: ", GetMessageText(EnterPassword), GetMessageText(PasswordFor), ShownName(BaseName(entry_name)));
  ReadHiddenLine(password, prompt);
  if (password[0] != '\0') return true;
  // An empty line is a refusal, and the wipe also clears what was derived from an earlier
  // password.
  WipePassword();
  return false;
}

Answer AskKeepPassword(const char* entry_name) {
  PrintMessage(UseCurrentPassword, ShownName(entry_name));
  return AskChoice(AnswersYesNoAll);
}

bool AskNextDisk(const char* volume_name) {
  PrintMessage(InsertDisk, volume_name);
  // Quitter, or no answer that can ever be read: the run ends.
  Answer choice = AskChoice(AnswersContinueQuit);
  // A key that names no option goes on as well.
  return choice != AnswerStop && choice != NoAnswer;
}

bool PageComment() {
  PrintMessage(PressEnterOrQuit);
  char line[LineCapacity];
  ReadConsoleLine(line);
  // An empty line goes on, and so does the end of input, which leaves the line empty.
  return UpperConsoleChar(static_cast<unsigned char>(line[0])) != 'Q';
}

bool AnyEntryWanted(const char*) { return true; }
