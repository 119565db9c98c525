// kivpack's listing: one line an entry, over every volume of a set, then the
// totals.  Each line starts with its line break, as the module's messages
// that may come between them (a damaged header, a missing volume) do.
#include "read/read_list.h"

#include <cstdio>

#include "archive/walk.h"
#include "startup/run.h"
#include "read/read_state.h"
#include "platform/dos_time.h"
#include "runtime/shown_text.h"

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

static ListTotals totals;
static bool first_volume;
static bool listed_short;

static void StartVolume() {
  if (!first_volume) return;
  const ArchiveState& a = archive_state;
  std::printf("%s: %s%s%s", a.kind == VolumeArchive ? "Volume set" : "Archive", ShownName(a.archive_name),
              a.solid ? ", solid" : "", a.sfx_offset > 0 ? ", self-extracting" : "");
  if (read_state.comments_shown) ShowArchiveComment();
  std::printf("\n      Size     Packed Ratio Date       Time  Attributes CRC-32   Method Name"
              "\n---------- ---------- ----- ---------- ----- ---------- -------- ------ ----");
  first_volume = false;
}

static void ListEntry() {
  const EntryHeader& e = archive_state.entry;
  if (!NameWanted(e.name)) return;
  PrintEntryLine();
  if (read_state.comments_shown) ShowEntryComment();
  if (!(e.head_flags & EntryFromPrevious)) {
    totals.entries++;
    totals.unpacked += e.unp_size;
  }
  totals.packed += e.pack_size;
}

static bool EndVolume() {
  const ArchiveState& a = archive_state;
  // The reader has said "Unexpected end of archive": the listing stops short
  // of the archive, which is a fatal error, not a listing of what is there.
  if (FileLength(a.archive_file) < a.next_block_pos) listed_short = true;
  return (a.entry.head_flags & EntryToNext) != 0;
}

int ListOpenArchive() {
  totals = {};
  first_volume = true;
  listed_short = false;
  // A volume that cannot be had ("Cannot find volume") ends the listing short too.
  bool whole = WalkArchive({.volume_start = StartVolume, .entry = ListEntry, .volume_end = EndVolume, .reread_volumes = true});
  std::printf("\n---------- ---------- -----\n%10llu %10llu %4d%% %llu %s", totals.unpacked, totals.packed,
              Percent(totals.packed, totals.unpacked), totals.entries, totals.entries == 1 ? "entry" : "entries");
  return whole && !listed_short ? 0 : ReadStatus(FatalError);
}
