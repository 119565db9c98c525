// The run's user: where the run's text reaches the person, and who answers
// each question that the run puts.  The reader, the commands and the fatal
// end never read the console or decide a question themselves; they go
// through run_user.  The module's own user is the person at its console
// (runtime/console.cpp, runtime/prompts.cpp), in force from the start; a
// program that links the module's reader and commands to read archives for
// its own ends puts a record of its own in force (startup/run.h:
// StartHostedRun).  Nothing that runs for every byte goes through it.
#pragma once

#include "resources/catalogue.h"

// The answer to a question of a choice: the place of the option taken in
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

struct RunUser {
  // The text of the catalogue's id, as the person reads it; it stays valid
  // while at most seven further texts are fetched.
  const char* (*message_text)(MessageId id);
  // Writes count bytes of the run's text, formatted, whole.
  void (*write)(const char* bytes, int count);
  // Writes count bytes of a comment from the archive, as the comment filter
  // (runtime/shown_text.h) left them.
  void (*write_comment)(const char* bytes, int count);

  // The file at path exists, and the run has not been told to replace all:
  // replace it (AnswerYes), keep it (AnswerNo, NoAnswer), replace it and every
  // one after it (AnswerAll), write the entry under another name, which the
  // answer leaves in path (AnswerRename; the new name is asked about in turn),
  // or stop the run (AnswerQuit).  NoOption puts the question again.
  Answer (*ask_overwrite)(char* path);
  // Puts the password of the entry of that name into password, a buffer of
  // PasswordCapacity bytes (the run's); false when none is given, and the
  // run stops.
  bool (*ask_password)(const char* entry_name, char* password);
  // The run holds a password, and the encrypted entry of that name comes:
  // whether to take it for this entry (AnswerYes, NoOption, NoAnswer), to ask
  // for another (AnswerNo), or to take it for this entry and every one after
  // it without asking again (AnswerAll).
  Answer (*ask_keep_password)(const char* entry_name);
  // The volume of that name is on a disk not yet in the drive: true once the
  // disk is in, false to stop the run.
  bool (*ask_next_disk)(const char* volume_name);
  // The archive comment has been shown: true to go on, false to stop the run.
  bool (*page_comment)();
  // Whether the run is to extract or test the entry of this name.
  bool (*entry_wanted)(const char* name);

  // Runs inside a break of the run, where a signal handler does: it may only
  // write memory, or end the process itself.
  void (*on_break)();
  // Ends the run with the module's status in place of the process's end (the
  // hook of platform/process.h); null lets the process end with it.
  void (*end)(int status);
};
// The records are constants, and the one in force is named by a pointer: a
// record of function pointers that could be written would be as large in
// the module's file as it is in memory.  The module's start-up
// (startup/run.cpp) sets run_user to module_user, statically.
extern const RunUser module_user;
extern const RunUser* run_user;
