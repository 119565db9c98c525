// Console output and the message catalogue.
//
// These functions and the questions of runtime/prompts.h are where a run
// meets its user.  The module's answers are runtime/console.cpp and
// runtime/prompts.cpp.  A program that links the module's reader and commands
// to read archives for its own ends gives its own definitions of every
// function of both headers instead, in object files linked before the
// module's library, so that neither file of the module is linked into it.
#pragma once

#include "platform/console_io.h"  // FormatText
#include "resources/catalogue.h"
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
void WriteConsoleRaw(const char* bytes, int count);
