// kivpack's listing: one line an entry, over every volume of a set, then the
// totals.  Each line starts with its line break, as the module's messages
// that may come between them (a damaged header, a missing volume) do.
#include "read/read_list.h"

#include <cstdio>

#include "archive/comments.h"
#include "archive/reader.h"
#include "archive/volumes.h"
#include "commands/list.h"
#include "read/read_state.h"
#include "platform/dos_time.h"
#include "runtime/shown_text.h"
#include "runtime/run_state.h"

namespace {
struct ListTotals {
  unsigned long long entries = 0;
  unsigned long long unpacked = 0;
  unsigned long long packed = 0;
};
}  // namespace

static int Percent(unsigned long long packed, unsigned long long unpacked) {
  if (unpacked == 0) return 0;
  if (packed > unpacked) return 100;
  return static_cast<int>(packed * 100 / unpacked);
}

static void PrintEntryLine() {
  const EntryHeader& e = archive_state.entry;
  std::printf("\n%10lu %10lu ", static_cast<unsigned long>(e.unp_size), static_cast<unsigned long>(e.pack_size));
  const bool from_previous = e.head_flags & EntryFromPrevious, to_next = e.head_flags & EntryToNext;
  if (from_previous || to_next) std::printf("  %s", from_previous && to_next ? "<->" : from_previous ? "<--" : "-->");
  else std::printf(" %3d%%", Percent(e.pack_size, e.unp_size));
  DosTime t = UnpackDosTime(e.ftime);
  std::printf(" %04d-%02d-%02d %02d:%02d ", t.year, t.month, t.day, t.hour, t.minute);
  if (e.host_os <= HostWin32 || e.host_os == HostUnix || e.host_os == HostBeOs) PrintAttributes();
  else std::printf("%10s", "");
  std::printf(" %08lX m%d%c %c%s", static_cast<unsigned long>(e.file_crc), e.method - '0',
              DictionaryCode(e) <= 4 ? 'a' + DictionaryCode(e) : ' ', (e.head_flags & EntryEncrypted) ? '*' : ' ',
              ShownName(e.name));
}

void ListOpenArchive() {
  ArchiveState& a = archive_state;
  ListTotals totals;
  bool first_volume = true;
  for (;;) {
    RequireArchive();
    if (first_volume) {
      std::printf("%s: %s%s%s", a.kind == VolumeArchive ? "Volume set" : "Archive", ShownName(a.archive_name),
                  a.solid ? ", solid" : "", a.sfx_offset > 0 ? ", self-extracting" : "");
      if (read_state.comments_shown) ShowArchiveComment();
      std::printf("\n      Size     Packed Ratio Date       Time  Attributes CRC-32   Method Name"
                  "\n---------- ---------- ----- ---------- ----- ---------- -------- ------ ----");
      first_volume = false;
    }
    SkipMainHeaderRest();
    while (NextBlock(false) > 0) {
      const EntryHeader& e = a.entry;
      if (NameWanted(e.name)) {
        PrintEntryLine();
        if (read_state.comments_shown) ShowEntryComment();
        if (!(e.head_flags & EntryFromPrevious)) {
          totals.entries++;
          totals.unpacked += e.unp_size;
        }
        totals.packed += e.pack_size;
      }
      FileSeek(a.archive_file, a.next_block_pos, SeekBegin);
    }
    // The reader has said "Unexpected end of archive" or "Cannot find volume":
    // the listing stops short of the archive, which is a fatal error, not a
    // listing of what is there.
    if (FileLength(a.archive_file) < a.next_block_pos) run_state.exit_code = FatalError;
    if (!(a.entry.head_flags & EntryToNext)) break;
    if (!SwitchToNextVolume(false)) {
      run_state.exit_code = FatalError;
      break;
    }
    FileSeek(a.archive_file, 0, SeekBegin);
  }
  CloseFileOrAbort(a.archive_file);
  std::printf("\n---------- ---------- -----\n%10llu %10llu %4d%% %llu %s", totals.unpacked, totals.packed,
              Percent(totals.packed, totals.unpacked), totals.entries, totals.entries == 1 ? "entry" : "entries");
}
