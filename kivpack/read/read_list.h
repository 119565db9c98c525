// kivpack's listing, in place of the module's.
#pragma once

// The listing of the archive open in archive_state, over every volume of a
// set; the module's status is left in run_state.exit_code.
void ListOpenArchive();
