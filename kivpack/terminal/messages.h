// What kivpack says on standard error, and the exit status that follows from
// it: 0 done, 1 done with a file left out (or another warning), 2 failed.
// Each message clears the progress line first, and goes through Printable:
// a name in it reaches the console as text, never as a control sequence.
#pragma once
#include <string>

#include "terminal/printable.h"

enum ExitStatus { StatusDone = 0, StatusWarned = 1, StatusFailed = 2 };

// "kivpack: TEXT" on standard error.  ReportError raises the status to StatusFailed,
// ReportWarning to StatusWarned; ReportNote leaves it as it is.  None lowers it.
void ReportError(const std::string& text);
void ReportWarning(const std::string& text);
void ReportNote(const std::string& text);

// The status of the run: the highest that a message raised it to.
int RunStatus();
