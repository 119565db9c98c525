// kivpack's listing, in place of the module's.
#pragma once

// The listing of the archive open in archive_state, over every volume of a
// set, which it closes: kivpack's status for what it could list (ReadStatus),
// 2 when the listing stopped short of the archive.
int ListOpenArchive();
