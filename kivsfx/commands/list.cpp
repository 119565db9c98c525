// The list command: per entry a name line and a line of figures, per volume a
// title, a column header and totals, and a grand total over several volumes.
#include "commands/list.h"

#include "archive/comments.h"
#include "archive/reader.h"
#include "archive/walk.h"
#include "platform/dos_time.h"
#include "runtime/console.h"
#include "runtime/run_state.h"

namespace {
// Counted modulo 2^32 and shown as signed 32-bit numbers.
struct ListTotals {
  std::uint32_t file_count;
  std::uint32_t unpacked_total;
  std::uint32_t packed_total;
};
}  // namespace

// Share of the packed size in the unpacked one, in whole percent rounded down. 20050 of 40000 is
// first scaled to 200 of 400 and gives 50.
int PackRatio(std::int32_t packed, std::int32_t unpacked) {
  // Whether both sizes are scaled down is decided by the packed size alone.
  if (packed > 10000) {
    packed /= 100;
    unpacked /= 100;
  }
  // Tested after the scaling, which can itself bring a small unpacked size to 0: the division
  // below never sees a zero.
  if (unpacked == 0) return 0;
  // Data that grew in packing shows as 100: 500 packed from 400 does not print 125.
  if (unpacked < packed) return 100;
  return static_cast<int>(static_cast<std::int64_t>(packed) * 100 / unpacked);
}

// A damaged date still fits the 11 bytes: the widest stored fields (month 15, hour 31, minute 63)
// have two digits, and the year is cut to two, 2107 giving 07.
void FormatDosDate(std::uint32_t ftime, char* digits) {
  DosTime t = UnpackDosTime(ftime);
  FormatText(digits, "%02d%02d%02d%02d%02d", t.day, t.month, t.year % 100, t.hour, t.minute);
}

// Both layouts fill ten columns, so the checksum after them lines up whichever of these hosts made
// the entry.
void PrintAttributes() {
  const EntryHeader& e = archive_state.entry;
  std::uint32_t a = e.attr;
  auto flag = [a](std::uint32_t bit, char c) { return (a & bit) ? c : '.'; };
  auto bit = [a](std::uint32_t mask, char c) { return (a & mask) ? c : '-'; };
  if (e.host_os <= HostWin32) {
    ConsolePrint("  %c%c%c%c%c%c  ", flag(AttrVolumeLabel, 'V'), flag(AttrDirectory, 'D'), flag(AttrReadOnly, 'R'),
                 flag(AttrHidden, 'H'), flag(AttrSystem, 'S'), flag(AttrArchive, 'A'));
  } else if (e.host_os == HostUnix || e.host_os == HostBeOs) {
    // The set-id bit shares the place of the execute bit: s when both are set, S when only the
    // set-id bit is.
    char user_x = (a & 0x40) ? ((a & ModeSetUid) ? 's' : 'x') : ((a & ModeSetUid) ? 'S' : '-');
    char group_x = (a & 0x08) ? ((a & ModeSetGid) ? 's' : 'x') : ((a & ModeSetGid) ? 'S' : '-');
    ConsolePrint("%c%c%c%c%c%c%c%c%c%c", bit(ModeDirectory, 'd'), bit(0x100, 'r'), bit(0x80, 'w'), user_x,
                 bit(0x20, 'r'), bit(0x10, 'w'), group_x, bit(0x04, 'r'), bit(0x02, 'w'), bit(0x01, 'x'));
  }
  // Other hosts: no attribute column.
}

static void PrintRule() {
  for (int i = 0; i < 79; i++) ConsolePrint("-");
}

static void PrintTotals(const ListTotals& t) {
  auto packed = static_cast<std::int32_t>(t.packed_total), unpacked = static_cast<std::int32_t>(t.unpacked_total);
  ConsolePrint("\n%5ld %16ld %8ld %3d%%\n", static_cast<std::int32_t>(t.file_count), unpacked, packed,
               PackRatio(packed, unpacked));
}

static void PrintEntry() {
  const EntryHeader& e = archive_state.entry;
  ConsolePrint("\n%c", (e.head_flags & EntryEncrypted) ? '*' : ' ');
  ConsolePrint("%s", ShownName(e.name));
  ShowEntryComment();
  ConsolePrint("\n%12s ", "");
  ConsolePrint(" %8ld %8ld ", static_cast<std::int32_t>(e.unp_size), static_cast<std::int32_t>(e.pack_size));
  bool from_previous = e.head_flags & EntryFromPrevious, to_next = e.head_flags & EntryToNext;
  // A split entry gets an arrow in place of a ratio, since its packed size here covers one part
  // only.
  if (from_previous && to_next) ConsolePrint(" <->");
  else if (from_previous) ConsolePrint(" <--");
  else if (to_next) ConsolePrint(" -->");
  else ConsolePrint("%3d%%", PackRatio(static_cast<std::int32_t>(e.pack_size), static_cast<std::int32_t>(e.unp_size)));
  char d[11];
  FormatDosDate(e.ftime, d);
  // The precision cuts two characters from each offset of the unbroken digits: 0503991430 prints
  // as 05-03-99 14:30.
  ConsolePrint(" %2.2s-%2.2s-%2.2s %2.2s:%2.2s ", d, d + 2, d + 4, d + 6, d + 8);
  PrintAttributes();
  ConsolePrint(" %8.8lX", e.file_crc);
  ConsolePrint(" m%d", e.method - StoredMethod);
  int dictionary = DictionaryCode(e);
  if (dictionary <= WindowDictionary) ConsolePrint("%c", 'a' + dictionary);
  else ConsolePrint(" ");
  ConsolePrint(" %d.%d", e.unp_ver / 10, e.unp_ver % 10);
}

// The listing's running figures: a volume's, the whole set's.
static ListTotals volume, grand;
static int volume_count;
// Set by a volume's first entry; EndVolume reads it to tell an empty volume from one with totals
// to print.
static bool header_shown;

static void StartVolume() {
  const ArchiveState& a = archive_state;
  volume = {};
  header_shown = false;
  ShowArchiveComment();
  ConsolePrint("\n");
  if (a.solid) PrintMessage(ListSolid);
  if (a.sfx_offset > 0) PrintMessage(ListSfx);
  if (a.kind == VolumeArchive) PrintMessage(a.solid ? ListVolumeLower : ListVolumeTitle);
  else PrintMessage(a.solid ? ListArchiveLower : ListArchiveTitle);
  ConsolePrint(" %s\n", a.archive_name);
}

static void ListBlock() {
  if (!header_shown) {
    PrintMessage(ListNameColumns);
    PrintMessage(ListFigureColumns);
    PrintRule();
    header_shown = true;
  }
  PrintEntry();
  const EntryHeader& e = archive_state.entry;
  // A split entry counts once, in the volume where it starts, while each part adds its packed
  // bytes. With 1000 bytes packed as 300 and 200, the volumes show 1000/300 and 0/200, and the
  // grand total 1000/500.
  if (!(e.head_flags & EntryFromPrevious)) {
    volume.file_count++;
    volume.unpacked_total += e.unp_size;
  }
  volume.packed_total += e.pack_size;
}

// Returns true to go on to the next volume.
static bool EndVolume() {
  if (header_shown) {
    ConsolePrint("\n");
    PrintRule();
    PrintTotals(volume);
    grand.file_count += volume.file_count;
    grand.unpacked_total += volume.unpacked_total;
    grand.packed_total += volume.packed_total;
  } else {
    PrintMessage(ListNoFile);
  }
  volume_count++;
  // The last block read tells whether the set goes on.
  return (archive_state.entry.head_flags & EntryToNext) != 0;
}

void ListArchive() {
  grand = {};
  volume_count = 0;
  // A volume that cannot be had ends the listing, the reason shown.
  WalkArchive({.volume_start = StartVolume, .entry = ListBlock, .volume_end = EndVolume, .reread_volumes = true});
  // For a single volume the grand total would only repeat the line EndVolume printed.
  if (volume_count > 1) PrintTotals(grand);
}
