// Console output and the message catalogue.
#pragma once

#include "platform/console_io.h"  // FormatText
#include "resources/catalogue.h"
#include "runtime/shown_text.h"

int ConsolePrint(const char* format, ...);
void PrintMessage(MessageId id, ...);
const char* GetMessageText(MessageId id);
void WriteConsoleRaw(const char* bytes, int count);
int UpperOem(int c);
// A name from the archive as the console may show it (CopyShown), so that no
// name can move the cursor, retitle the window or hide what it is.  The text
// lives in a ring of four slots, like the catalogue's.
const char* ShownName(const char* name);
