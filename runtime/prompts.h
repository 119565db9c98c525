// Console input and the three kinds of question.
#pragma once

constexpr int LineCapacity = 201;  // 200 characters and a terminating zero

// Echoed line without its line end.  end_of_input (optional) tells whether no
// answer could be read at all.
char* ReadConsoleLine(char* buffer, bool* end_of_input = nullptr);
// Shows prompt, then reads a hidden line of at most 127 characters into the
// 128-byte buffer.
void ReadHiddenLine(char* buffer, const char* prompt);
int ReadAnswerChar();
// Number (1 based) of the option whose key was typed, 0 for none, and
// NoAnswer when no answer can be read at all.
constexpr int NoAnswer = -1;
int AskChoice(const char* list);
// Asks for the password of the entry named (its directory part is not shown).
bool AskPassword(const char* entry_name);
bool EqualsNoCase(const char* a, const char* b);
