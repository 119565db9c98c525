// Finding the archive, and the names of its volumes.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/reader.h"
#include "archive/volume_names.h"
#include "archive/walk.h"
#include "support/archive_builder.h"
#include "support/capture.h"
#include "support/process.h"
#include "unpack/entry_stream.h"

namespace {

// Runs DetectArchive on bytes made in memory and keeps what it found. Detect puts the bytes in a
// temporary file, hands that file over through the global archive_state, and copies the kind, the
// offset and the captured output. The later tests drive WalkArchive through the same global state,
// and check AdvanceVolumeName on plain character buffers.
struct Detected {
  ArchiveKind kind;
  std::int32_t sfx_offset;
  std::string output;
};

Detected Detect(const std::string& bytes) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/a", bytes);
  archive_state.archive_file = OpenFile((dir + "/a").c_str(), "rb");
  Detected d{};
  d.output = CaptureRun([&] { d.kind = DetectArchive(); }).output;
  // Copied out because the next detection works on the same global state.
  d.sfx_offset = archive_state.sfx_offset;
  CloseFile(archive_state.archive_file);
  archive_state.archive_file = 0;
  RemoveTree(dir);
  return d;
}

TEST(Detection, KindsAndOffsets) {
  std::string plain = Archive({});
  EXPECT_EQ(Detect(plain).kind, PlainArchive);
  EXPECT_EQ(Detect(MarkerBytes() + MainHeader(0x01)).kind, VolumeArchive);
  Detected sfx = Detect(std::string(5000, 'x') + plain);
  EXPECT_EQ(sfx.kind, SfxArchive);
  EXPECT_EQ(sfx.sfx_offset, 5000);
  // The volume flag decides here even with 100 bytes in front: the kind is VolumeArchive, not
  // SfxArchive.
  EXPECT_EQ(Detect(std::string(100, 'x') + MarkerBytes() + MainHeader(0x01)).kind, VolumeArchive);
}

TEST(Detection, SearchWindow) {
  std::string plain = Archive({});
  EXPECT_EQ(Detect(std::string(3, 'x') + plain).kind, NoArchive);  // positions 1 to 6 are never searched
  EXPECT_EQ(Detect(std::string(7, 'x') + plain).sfx_offset, 7);
  // 262140 is the last offset at which an archive is found; one byte further it is missed.
  EXPECT_EQ(Detect(std::string(262140, 'x') + plain).sfx_offset, 262140);
  EXPECT_EQ(Detect(std::string(262141, 'x') + plain).kind, NoArchive);
  // A marker without a main header type two bytes later is passed over.
  std::string decoy = MarkerBytes() + "\x01\x02\x50";
  EXPECT_EQ(Detect(std::string(10, 'x') + decoy + plain).sfx_offset, static_cast<std::int32_t>(10 + decoy.size()));
  EXPECT_EQ(Detect("Kiv!").kind, NoArchive);
  EXPECT_EQ(Detect(MarkerBytes() + "short").kind, NoArchive);
}

TEST(Detection, BrokenMainHeaderIsReportedButDetected) {
  std::string archive = Archive({});
  // Flips one bit behind the marker, so the marker is still found while the main header counts as
  // broken.
  archive[MarkerBytes().size() + MainReserved32At + 1] ^= 1;
  Detected d = Detect(archive);
  EXPECT_EQ(d.kind, PlainArchive);
  // Read from the global state: Detect closes the file but leaves this flag as the detection set
  // it.
  EXPECT_TRUE(archive_state.main_broken);
  EXPECT_EQ(d.output, "\n\nHeader de l'archive cass\xC3\xA9");
}

// What the walk met, step by step: "V" a volume read from its main header,
// the names of the file blocks, "|" the end of a volume's blocks.
std::string walk_steps;
bool walk_goes_on;

void NoteVolume() { walk_steps += "V"; }
void NoteEntry() {
  walk_steps += archive_state.entry.name;
  // Overwritten by each entry, so at the end of a volume it tells whether the last entry goes on
  // in the next one.
  walk_goes_on = (archive_state.entry.head_flags & EntryToNext) != 0;
}
bool NoteVolumeEnd() {
  walk_steps += "|";
  return walk_goes_on;
}

// A set of two volumes whose entry "b" goes on from the first into the
// second: the listings read the second volume anew, the extraction goes on
// with the part that the switch has read.  A missing volume ends the walk.
TEST(Walk, VolumesReadAnewOrGoneOnWith) {
  // The first volume holds a and b, the second the rest of b and c. Reading anew gives "V" twice;
  // going on gives "Vab|bc|", with no second "V" but b still noted again.
  BuiltEntry b1("b", "12"), b2("b", "34"), c("c", "5");
  b1.flags = EntryToNext;
  b2.flags = EntryFromPrevious;
  std::string first = Archive({EntryBlock(BuiltEntry("a", "x")), EntryBlock(b1)}, ArcVolume);
  std::string second = Archive({EntryBlock(b2), EntryBlock(c)}, ArcVolume);
  struct Case {
    bool reread;
    bool second_present;
    bool whole;
    const char* steps;
  } cases[] = {
      {true, true, true, "Vab|Vbc|"},
      {false, true, true, "Vab|bc|"},
      {true, false, false, "Vab|"},
  };
  for (const Case& k : cases) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/set.kiv", first);
    if (k.second_present) WriteFile(dir + "/set.k00", second);
    std::strcpy(archive_state.archive_name, (dir + "/set.kiv").c_str());
    archive_state.drive_index = -1;
    archive_state.archive_file = OpenFile(archive_state.archive_name, "rb");
    walk_steps.clear();
    // These globals outlive a case, so each one starts them afresh.
    walk_goes_on = false;
    bool whole = false;
    CaptureRun([&] {
      whole = WalkArchive({.volume_start = NoteVolume,
                           .entry = NoteEntry,
                           .volume_end = NoteVolumeEnd,
                           .reread_volumes = k.reread});
    });
    EXPECT_EQ(whole, k.whole) << k.steps;
    EXPECT_EQ(walk_steps, k.steps);
    // The walk can leave the handle at 0, and then there is nothing to close.
    if (archive_state.archive_file != 0) CloseFile(archive_state.archive_file);
    archive_state.archive_file = 0;
    RemoveTree(dir);
  }
}

TEST(VolumeNames, Advance) {
  struct Case {
    const char* from;
    const char* to;
  } cases[] = {
      {"setup.exe", "setup.k00"},     {"setup.EXE", "setup.k00"},         {"name", "name.k00"},
      {"name.kiv", "name.k00"},       {"name.k09", "name.k10"},           {"name.k99", "name.l00"},
      {"name.999", "name.A00"},       {"name.txt", "name.t00"},           {"name.b", "name.b00"},
      {"/home/me/v1.2/setup", "/home/me/v1.2/setup.k00"},                 {"dir.d\\arc", "dir.d\\arc.k00"},
  };
  for (const Case& c : cases) {
    char name[ArchiveNameCapacity];
    std::strcpy(name, c.from);
    EXPECT_TRUE(AdvanceVolumeName(name, ArchiveNameCapacity));
    EXPECT_STREQ(name, c.to) << c.from;
  }
}

TEST(VolumeNames, NeverWritePastTheBuffer) {
  char name[ArchiveNameCapacity];
  // Fills the buffer up to the terminator, leaving no room for an extension.
  std::strcpy(name, std::string(ArchiveNameCapacity - 1, 'a').c_str());
  for (int i = 0; i < 5; i++) {
    AdvanceVolumeName(name, ArchiveNameCapacity);
    ASSERT_LT(std::strlen(name), static_cast<std::size_t>(ArchiveNameCapacity));
  }
  // The name is capacity - 1 long. Turning .tx into .t00 adds one character and leaves no place
  // for the terminator, so the call must fail.
  std::string dotted = std::string(ArchiveNameCapacity - 4, 'a') + ".tx";
  std::strcpy(name, dotted.c_str());
  EXPECT_FALSE(AdvanceVolumeName(name, ArchiveNameCapacity));
}

}  // namespace
