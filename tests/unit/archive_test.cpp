// Finding the archive, and the names of its volumes.
#include <gtest/gtest.h>

#include <cstring>

#include "archive/reader.h"
#include "archive/volume_names.h"
#include "support/archive_builder.h"
#include "support/capture.h"
#include "support/process.h"
#include "unpack/entry_stream.h"

namespace {

struct Detected {
  ArchiveKind kind;
  std::int32_t sfx_offset;
  std::string output;
};

// Puts the bytes in a real file, because detection reads through the global archive_state. The
// offset is copied out, but other fields of that state stay as detection left them, and a test may
// read them until the next call.
Detected Detect(const std::string& bytes) {
  std::string dir = MakeTempDir();
  WriteFile(dir + "/a", bytes);
  archive_state.archive_file = OpenFile((dir + "/a").c_str(), "rb");
  Detected d{};
  d.output = CaptureRun([&] { d.kind = DetectArchive(); }).output;
  d.sfx_offset = archive_state.sfx_offset;
  CloseFile(archive_state.archive_file);
  archive_state.archive_file = 0;
  RemoveTree(dir);
  return d;
}

TEST(Detection, KindsAndOffsets) {
  std::string plain = Archive({});
  EXPECT_EQ(Detect(plain).kind, PlainArchive);
  // Flag 0x01 in the main header makes it a volume, and this outranks the leading bytes: the last
  // case below has 100 of them and is still no SfxArchive.
  EXPECT_EQ(Detect(MarkerBytes() + MainHeader(0x01)).kind, VolumeArchive);
  Detected sfx = Detect(std::string(5000, 'x') + plain);
  EXPECT_EQ(sfx.kind, SfxArchive);
  EXPECT_EQ(sfx.sfx_offset, 5000);
  EXPECT_EQ(Detect(std::string(100, 'x') + MarkerBytes() + MainHeader(0x01)).kind, VolumeArchive);
}

TEST(Detection, SearchWindow) {
  std::string plain = Archive({});
  EXPECT_EQ(Detect(std::string(3, 'x') + plain).kind, NoArchive);  // positions 1 to 6 are never searched
  EXPECT_EQ(Detect(std::string(7, 'x') + plain).sfx_offset, 7);
  // The last offset at which a marker is still found; one byte further, the same archive goes
  // unseen.
  EXPECT_EQ(Detect(std::string(262140, 'x') + plain).sfx_offset, 262140);
  EXPECT_EQ(Detect(std::string(262141, 'x') + plain).kind, NoArchive);
  // A marker without a main header type two bytes later is passed over.
  std::string decoy = MarkerBytes() + "\x01\x02\x50";
  // The search must go on after the decoy, so the offset found is the 10 filler bytes plus the
  // decoy's whole length.
  EXPECT_EQ(Detect(std::string(10, 'x') + decoy + plain).sfx_offset, static_cast<std::int32_t>(10 + decoy.size()));
  EXPECT_EQ(Detect("Kiv!").kind, NoArchive);
  EXPECT_EQ(Detect(MarkerBytes() + "short").kind, NoArchive);
}

TEST(Detection, BrokenMainHeaderIsReportedButDetected) {
  std::string archive = Archive({});
  // Flips one bit inside the main header and leaves the marker intact, so the archive is still
  // found while its header no longer checks out.
  archive[MarkerBytes().size() + MainReserved32At + 1] ^= 1;
  Detected d = Detect(archive);
  EXPECT_EQ(d.kind, PlainArchive);
  EXPECT_TRUE(archive_state.main_broken);
  EXPECT_EQ(d.output, "\n\nHeader de l'archive cass\xC3\xA9");
}

TEST(VolumeNames, Advance) {
  // Numbers carry into the letter (k99 to l00), and 9 is followed by A. Other extensions keep
  // their first letter, while exe and kiv start at k00. A dot in a folder name, before either kind
  // of slash, starts no extension.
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
  // The longest name that fits, with no room for an extension. Each round works on what the
  // previous one left.
  std::strcpy(name, std::string(ArchiveNameCapacity - 1, 'a').c_str());
  for (int i = 0; i < 5; i++) {
    AdvanceVolumeName(name, ArchiveNameCapacity);
    ASSERT_LT(std::strlen(name), static_cast<std::size_t>(ArchiveNameCapacity));
  }
  // Capacity - 1 characters with the terminator in the last byte: turning .tx into .t00 needs one
  // more, so the call must refuse.
  std::string dotted = std::string(ArchiveNameCapacity - 4, 'a') + ".tx";
  std::strcpy(name, dotted.c_str());
  EXPECT_FALSE(AdvanceVolumeName(name, ArchiveNameCapacity));
}

}  // namespace
