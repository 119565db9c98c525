// kivpack's side of the module's console while it reads an archive: the
// module's catalogue in English, written to standard output (the text fields
// of run_user, runtime/run_user.h).
#pragma once

#include "runtime/run_user.h"

// run_user's message_text: the catalogue's text of id, in English.  A text that
// names a file or a reason is made for the entry or the archive at hand.
const char* ReadingText(MessageId id);
// run_user's write: the module's formatted text, to standard output.
void WriteReadingOutput(const char* bytes, int count);
// run_user's write_comment: only the verbose listing shows comments.
void WriteReadingComment(const char* bytes, int count);
