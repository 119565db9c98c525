// The listing of -v, byte for byte, and how it meets damaged archives.
#include <cstdio>
#include <ctime>

#include "e2e_common.h"

namespace {

const std::string rule(79, '-');
const std::string header = "\nNom de chemin/Commentaire\n            "
                           "      Taille  Ratio comp.  Date   Heure    Attr      CRC   M\xC3\xA9th Ver\n" +
                           rule;

// The second line of an entry, as the listing lays it out.
std::string Figures(long unp, long pack, const std::string& ratio, const std::string& date, const std::string& attr,
                    std::uint32_t crc, int method, char dictionary, const char* version = "2.0") {
  char line[256];
  std::snprintf(line, sizeof line, "\n%12s  %8ld %8ld %s %s %s %08X m%d%c %s", "", unp, pack, ratio.c_str(),
                date.c_str(), attr.c_str(), crc, method, dictionary, version);
  return line;
}

std::string Totals(long files, long unp, long pack, int ratio) {
  char line[128];
  std::snprintf(line, sizeof line, "\n%5ld %16ld %8ld %3d%%\n", files, unp, pack, ratio);
  return line;
}

std::string LocalDate(time_t t) {
  struct tm tm;
  localtime_r(&t, &tm);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100, tm.tm_hour,
                tm.tm_min);
  return text;
}

TEST_F(E2e, ListsAPackedSelfExtractorByteForByte) {
  const time_t when = 1700000000;
  Put("data/a.txt", "alpha", when);
  Put("data/sub/b.bin", std::string(1000, 'b'), when);
  chmod(Path("data/a.txt").c_str(), 0640);
  chmod(Path("data/sub/b.bin").c_str(), 04755);
  chmod(Path("data/sub").c_str(), 0755);
  chmod(Path("data").c_str(), 0750);
  struct utimbuf t = {when, when};
  utime(Path("data/sub").c_str(), &t);
  utime(Path("data").c_str(), &t);
  Pack({"--sfx", "--level", "0", "setup", "data"});

  ProgramResult r = Run(Path("setup"), {"-v"});
  EXPECT_EQ(r.status, 0);
  std::string d = LocalDate(when);
  std::string expected = "\nSFX Archive " + Path("setup") + "\n" + header +  //
                         "\n data" + Figures(0, 0, "  0%", d, "drwxr-x---", 0, 0, ' ') +
                         "\n data\\a.txt" + Figures(5, 5, "100%", d, "-rw-r-----", Crc32Of("alpha"), 0, 'e') +
                         "\n data\\sub" + Figures(0, 0, "  0%", d, "drwxr-xr-x", 0, 0, ' ') +
                         "\n data\\sub\\b.bin" +
                         Figures(1000, 1000, "100%", d, "-rwsr-xr-x", Crc32Of(std::string(1000, 'b')), 0, 'e') +
                         "\n" + rule + Totals(4, 1005, 1005, 100) + "\n";
  EXPECT_EQ(r.output, expected);
}

TEST_F(E2e, AttributeColumnsByHost) {
  BuiltEntry dos{"dos.txt", "x"};
  dos.host_os = 2;
  dos.attr = 0x21;  // archive, read-only
  BuiltEntry dir{"dosdir", ""};
  dir.host_os = 0;
  dir.attr = 0x16;  // directory, hidden, system
  dir.flags = 0xE0;
  BuiltEntry mac{"mac.txt", "x"};
  mac.host_os = 4;
  mac.attr = 0xFFFF;
  BuiltEntry beos{"beos.txt", "x"};
  beos.host_os = 5;
  beos.attr = 0102444;  // set-group-id without group execute, read for all
  BuiltEntry other{"other.txt", "x"};
  other.host_os = 9;
  other.attr = 0xFFFF;
  other.flags = 0x20;  // dictionary 'b'
  BuiltEntry old{"old.txt", "x"};
  old.unp_ver = 15;
  old.flags = 0xC0;  // dictionary code 6: no letter
  old.ftime = (23u << 25) | (2u << 21) | (1u << 16) | (4u << 11) | (5u << 5) | 7;
  std::string setup = PutProgram(
      "setup", SfxOf(Archive({EntryBlock(dos), EntryBlock(dir), EntryBlock(mac), EntryBlock(beos), EntryBlock(other),
                              EntryBlock(old)})));
  ProgramResult r = Run(setup, {"-v"});
  std::uint32_t x = Crc32Of("x");
  std::string d = "15-04-25 13:25";
  std::string expected =
      "\n dos.txt" + Figures(1, 1, "100%", d, "  ..R..A  ", x, 0, 'a') +  //
      "\n dosdir" + Figures(0, 0, "  0%", d, "  .D.HS.  ", 0, 0, ' ') +                      //
      "\n mac.txt" + Figures(1, 1, "100%", d, "", x, 0, 'a') +                               //
      "\n beos.txt" + Figures(1, 1, "100%", d, "-r--r-Sr--", x, 0, 'a') +                    //
      "\n other.txt" + Figures(1, 1, "100%", d, "  .....A  ", x, 0, 'b') +                   //
      "\n old.txt" + Figures(1, 1, "100%", "01-02-03 04:05", "-rw-r--r--", x, 0, ' ', "1.5");
  std::size_t start = r.output.find("\n dos.txt");
  ASSERT_NE(start, std::string::npos) << r.output;
  EXPECT_EQ(r.output.substr(start, expected.size()), expected);
}

TEST_F(E2e, ListOfAnArchiveWithoutFileBlocks) {
  std::string setup = PutProgram("setup", SfxOf(Archive({})));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "\nSFX Archive " + setup + "\n  0 fichier\n\n");
}

TEST_F(E2e, BrokenMainHeaderEndsWithThree) {
  std::string archive = Archive({EntryBlock({"a", "a"})});
  archive[MarkerBytes().size() + 9] ^= 0x40;
  std::string setup = PutProgram("setup", SfxOf(archive));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.output, "\n\nHeader de l'archive cass\xC3\xA9");
}

TEST_F(E2e, BrokenFileHeaderIsReportedAndListed) {
  std::string broken = EntryBlock({"bad.txt", "b"});
  broken[32] ^= 0x20;  // "Bad.txt": the name no longer matches the checksum
  std::string setup = PutProgram("setup", SfxOf(Archive({broken, EntryBlock({"good.txt", "g"})})));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("\nBad.txt - Header du fichier cass\xC3\xA9\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n Bad.txt\n"), std::string::npos);
  EXPECT_NE(r.output.find("\n good.txt\n"), std::string::npos);
  EXPECT_NE(r.output.find(Totals(2, 2, 2, 100)), std::string::npos);
}

TEST_F(E2e, LongNameIsCutAndItsHeaderReportedBroken) {
  std::string long_name(300, 'n');
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock({long_name, "l"}), EntryBlock({"next", "x"})})));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_NE(r.output.find("\n" + std::string(259, 'n') + " - Header du fichier cass"), std::string::npos);
  EXPECT_NE(r.output.find("\n next\n"), std::string::npos);
}

TEST_F(E2e, TruncatedLastBlockIsAnUnexpectedEnd) {
  std::string archive = Archive({EntryBlock({"a", "a"}), EntryBlock({"b", std::string(100, 'b')})});
  archive.resize(archive.size() - 10);
  std::string setup = PutProgram("setup", SfxOf(archive));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_NE(r.output.find("\nFin de l'archive non pr\xC3\xA9vue"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(Totals(2, 101, 101, 100)), std::string::npos) << r.output;
}

TEST_F(E2e, SubBlocksAndUnknownBlocksAreSteppedOver) {
  std::string setup = PutProgram(
      "setup", SfxOf(Archive({EntryBlock({"one", "1"}), OtherBlock(0x77, "sub-block data"), OtherBlock(0x7A, "", false),
                              OtherBlock(0x7B, "xyz"), EntryBlock({"two", "2"})})));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_NE(r.output.find(Totals(2, 2, 2, 100)), std::string::npos) << r.output;
  r = Run(setup, {"-t"});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\nTout est OK"), std::string::npos);
}

TEST_F(E2e, DosNamesAreShownInTheConsoleCharacterSet) {
  BuiltEntry e{"caf\x82/cr\x8Ame.txt", "x"};  // "café/crème.txt" in code page 850
  e.host_os = 0;
  e.attr = 0x20;
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock(e)})));
  ProgramResult r = Run(setup, {"-v"}, "", "", {{"LC_ALL", "C.UTF-8"}});
  EXPECT_NE(r.output.find("\n caf\xC3\xA9\\cr\xC3\xA8me.txt\n"), std::string::npos) << r.output;
}

TEST_F(E2e, EncryptedEntriesAreMarked) {
  BuiltEntry e{"secret", "x"};
  e.flags = 0x04;
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock(e)})));
  EXPECT_NE(Run(setup, {"-v"}).output.find("\n*secret\n"), std::string::npos);
}

}  // namespace
