// Console output and the message catalogue.
#pragma once

using MessageId = int;

int ConsolePrint(const char* format, ...);
void PrintMessage(MessageId id, ...);
const char* GetMessageText(MessageId id);
int FormatText(char* buffer, const char* format, ...);
void WriteConsoleRaw(const char* bytes, int count);
int UpperOem(int c);
