// The module's own user, in force from the start: constants, so that the
// module sets nothing up for it.
#include "runtime/run_user.h"

#include "platform/console_io.h"
#include "runtime/console.h"
#include "runtime/prompts.h"
#include "runtime/run_state.h"

constinit const RunUser module_user = {
    .message_text = ConsoleMessageText,
    .write = WriteConsoleBytes,
    // The comment filter has left a comment's text fit for the console.
    .write_comment = WriteConsoleBytes,
    .ask_overwrite = AskOverwrite,
    .ask_password = AskPassword,
    .ask_keep_password = AskKeepPassword,
    .ask_next_disk = AskNextDisk,
    .page_comment = PageComment,
    .entry_wanted = AnyEntryWanted,
    // A break wipes the password; the host's handler does the rest.
    .on_break = WipePassword,
    .end = nullptr,
};
