// kivpack's lines on the console: the progress line that redraws itself, the
// password asked without echo, and names shown as the console can show them.
#pragma once
#include <string>

// Whether standard error is a console (a terminal), where a line may be drawn
// and drawn again.
bool StandardErrorIsConsole();
// Draws text (no line break) on standard error in place of the line drawn
// before, or takes that line off the screen.
void DrawStatusLine(const std::string& text);
void EraseStatusLine();

// Asks on the console, without echo: prompt, then one line.  False when there
// is no console or nothing could be read.  Not the module's hidden read
// (ReadConsoleBytes): that one reads standard input, which may carry kivpack's
// archive or password file, and is undone by the module's break handler.
bool AskOnConsole(const char* prompt, std::string& line);
// From a break handler: the console's modes as they were before a question
// without echo, when one is being asked (echo comes back).
void RestoreConsoleAfterBreak();
// The first line of file ("-": standard input), its line break dropped.
// False with message empty when nothing could be read, with the reason when
// the file could not be opened.
bool ReadFirstLine(const std::string& file, std::string& line, std::string& message);

// kivpack's own text (UTF-8) in the console's character set.
std::string ForConsole(const std::string& text);
