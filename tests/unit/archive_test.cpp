// Finding the archive, volume names, and the paths entries are extracted to.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "checksum/crc32.h"
#include "archive/reader.h"
#include "archive/volume_names.h"
#include "commands/extract.h"
#include "commands/list.h"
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
  archive[MarkerBytes().size() + 10] ^= 1;
  Detected d = Detect(archive);
  EXPECT_EQ(d.kind, PlainArchive);
  EXPECT_TRUE(archive_state.main_broken);
  EXPECT_EQ(d.output, "\n\nHeader de l'archive cass\xC3\xA9");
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
  std::strcpy(name, std::string(ArchiveNameCapacity - 1, 'a').c_str());
  for (int i = 0; i < 5; i++) {
    AdvanceVolumeName(name, ArchiveNameCapacity);
    ASSERT_LT(std::strlen(name), static_cast<std::size_t>(ArchiveNameCapacity));
  }
  std::string dotted = std::string(ArchiveNameCapacity - 4, 'a') + ".tx";
  std::strcpy(name, dotted.c_str());
  EXPECT_FALSE(AdvanceVolumeName(name, ArchiveNameCapacity));
}

TEST(ExtractPaths, StayBelowTheCurrentDirectory) {
  struct Case {
    const char* name;
    const char* path;
    bool outside;
  } cases[] = {
      {"C:\\x\\a.txt", "x\\a.txt", false}, {"\\x\\a.txt", "x\\a.txt", false}, {"//x/a", "x/a", false},
      {"..\\a.txt", "..\\a.txt", true},    {"a\\..\\..\\b", "a\\..\\..\\b", true}, {"a\\..", "a\\..", true},
      {"a\\..b\\c", "a\\..b\\c", false},   {"c:..\\x", "..\\x", true},           {"...\\x", "...\\x", false},
  };
  for (const Case& c : cases) {
    char path[PathCapacity];
    EXPECT_EQ(MakeRelativePath(c.name, path), c.outside) << c.name;
    EXPECT_STREQ(path, c.path) << c.name;
  }
}

TEST(Listing, PackRatio) {
  EXPECT_EQ(PackRatio(0, 0), 0);
  EXPECT_EQ(PackRatio(500, 1000), 50);
  EXPECT_EQ(PackRatio(1001, 1000), 100);
  EXPECT_EQ(PackRatio(20000, 99), 0);  // both scaled down, the unpacked size to 0
  EXPECT_EQ(PackRatio(10000, 20000), 50);
  EXPECT_EQ(PackRatio(2000000000, 2100000000), 95);
}

TEST(Listing, DosDate) {
  char digits[11];
  FormatDosDate(0, digits);
  EXPECT_STREQ(digits, "0000800000");
  FormatDosDate((23u << 25) | (2u << 21) | (1u << 16) | (4u << 11) | (5u << 5) | 31, digits);
  EXPECT_STREQ(digits, "0102030405");
}

// The CRC, whichever way the processor computes it (by tables, or by
// carry-less multiplies for the bulk), against the polynomial bit by bit:
// every length around the 16- and 64-byte steps, every alignment, and a
// running value carried across calls of every split.
TEST(Crc32, MatchesThePolynomialForEveryLengthAlignmentAndSplit) {
  BuildCrcTable();
  auto bitwise = [](std::uint32_t crc, const unsigned char* p, std::size_t n) {
    while (n--) {
      crc ^= *p++;
      for (int k = 0; k < 8; k++) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return crc;
  };
  std::vector<unsigned char> data(4096 + 16);
  std::uint32_t seed = 12345;
  for (auto& b : data) b = static_cast<unsigned char>((seed = seed * 1103515245u + 12345u) >> 23);
  for (std::size_t offset = 0; offset < 16; offset++)
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 63u, 64u, 65u, 79u, 80u, 127u, 128u, 129u, 1000u, 4096u}) {
      const unsigned char* p = data.data() + offset;
      EXPECT_EQ(Crc32Update(CrcStart, p, length), bitwise(CrcStart, p, length)) << offset << "+" << length;
    }
  const unsigned char* p = data.data();
  std::uint32_t whole = bitwise(0x12345678u, p, 1500);
  for (std::size_t split = 0; split <= 1500; split += 7)
    EXPECT_EQ(Crc32Update(Crc32Update(0x12345678u, p, split), p + split, 1500 - split), whole) << split;
}

}  // namespace
