// Console output and the message catalogue.
#pragma once

#include "platform/console_io.h"  // FormatText
#include "resources/catalogue.h"

using MessageId = int;

int ConsolePrint(const char* format, ...);
void PrintMessage(MessageId id, ...);
const char* GetMessageText(MessageId id);
void WriteConsoleRaw(const char* bytes, int count);
int UpperOem(int c);
// A name from the archive as the console may show it: every control character
// (C0, C1, DEL) and every byte that forms no character becomes '?', so that no
// name can move the cursor, retitle the window or hide what it is.  The text
// lives in a ring of four slots, like the catalogue's.
const char* ShownName(const char* name);
// The same for any text of length bytes, into out (capacity bytes, at least
// 1; length + 1 always suffices): whole characters only, then a NUL.  Returns
// the bytes written before the NUL.
int CopyShown(const char* text, int length, char* out, int capacity);
