// Console input, the three kinds of question, and the choice of entries
// (see runtime/console.h for who answers them).
#pragma once

constexpr int LineCapacity = 201;  // 200 characters and a terminating zero

// Echoed line without its line end.  end_of_input (optional) tells whether no
// answer could be read at all.
char* ReadConsoleLine(char* buffer, bool* end_of_input = nullptr);
// Shows prompt, then reads a hidden line of at most 127 characters into the
// 128-byte buffer.
void ReadHiddenLine(char* buffer, const char* prompt);
// The answer to a question: the place of the option whose key was typed in
// the question's list of options (a text of the catalogue, "_Oui_Non_Tous").
enum Answer : int {
  NoAnswer = -1,  // no answer can be read at all
  NoOption = 0,   // the key typed names none of the options
  // AnswersYesNoAll, and AnswersOverwrite, which goes on from it.
  AnswerYes = 1,
  AnswerNo = 2,
  AnswerAll = 3,
  AnswerRename = 4,
  AnswerQuit = 5,
  // AnswersContinueQuit: go on, or stop the run.
  AnswerContinue = 1,
  AnswerStop = 2,
};
Answer AskChoice(const char* list);
// Asks for the password of the entry named (its directory part is not shown).
bool AskPassword(const char* entry_name);
// Whether the run is to extract or test the entry of this name: the module
// takes every entry.
bool EntryWanted(const char* name);
