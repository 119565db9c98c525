// Console output and the message catalogue.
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
int UpperOem(int c);
// A name from the archive as the console may show it (CopyShown), so that no
// name can move the cursor, retitle the window or hide what it is.  The text
// lives in a ring of four slots, like the catalogue's.
const char* ShownName(const char* name);
