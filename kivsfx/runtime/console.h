// Console output and the message catalogue.  Every text ends with the run's
// user (runtime/run_user.h): its texts of the catalogue, and its output.
#pragma once

#include "platform/console_io.h"  // FormatText
#include "resources/catalogue.h"
#include "runtime/run_user.h"
#include "runtime/shown_text.h"

int ConsolePrint(const char* format, ...);
// Prints the catalogue's text id, formatted with the arguments that follow.
void PrintCatalogueText(int id, ...);
template <typename... Args>
inline void PrintMessage(MessageId id, Args... args) {
  // The variadic function takes the number: va_start needs a last named
  // parameter that the default promotions leave as it is, which no enum is.
  PrintCatalogueText(id, args...);
}
const char* GetMessageText(MessageId id);
// A comment's bytes, as the comment filter left them.
inline void WriteConsoleRaw(const char* bytes, int count) { run_user->write_comment(bytes, count); }

// The module's own answer to run_user's message_text: the catalogue's text in
// a ring of eight slots.
const char* ConsoleMessageText(MessageId id);
