// The module's own answers to the run's questions (runtime/run_user.h): the
// person at the console, asked in the catalogue's words.  The run asks
// through run_user, never through these.
#pragma once

#include "runtime/run_user.h"

constexpr int LineCapacity = 201;  // 200 characters and a terminating zero

// Echoed line without its line end.  end_of_input (optional) tells whether no
// answer could be read at all.
char* ReadConsoleLine(char* buffer, bool* end_of_input = nullptr);
// Shows prompt, then reads a hidden line of at most 127 characters into the
// 128-byte buffer.
void ReadHiddenLine(char* buffer, const char* prompt);
// Shows the options of the catalogue's text list ("_Oui_Non_Tous") and reads
// the key of one.
Answer AskChoice(MessageId list);

Answer AskOverwrite(char* path);
// Asks for the password of the entry named (its directory part is not shown).
bool AskPassword(const char* entry_name, char* password);
Answer AskKeepPassword(const char* entry_name);
bool AskNextDisk(const char* volume_name);
bool PageComment();
// The module takes every entry.
bool AnyEntryWanted(const char* name);
