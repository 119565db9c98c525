// The listing of -v and how it meets damaged archives (the whole listings
// are pinned in transcripts_test.cpp).
#include "archive/format.h"
#include "e2e_common.h"

namespace {

TEST_F(E2e, ListOfAnArchiveWithoutFileBlocks) {
  std::string setup = PutProgram("setup", SfxOf(Archive({})));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "\nSFX Archive " + setup + "\n  0 fichier\n\n");
}

TEST_F(E2e, BrokenMainHeaderEndsWithThree) {
  std::string archive = Archive({EntryBlock({"a", "a"})});
  archive[MarkerBytes().size() + MainReserved32At] ^= 0x40;
  std::string setup = PutProgram("setup", SfxOf(archive));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.output, "\n\nHeader de l'archive cass\xC3\xA9");
}

TEST_F(E2e, BrokenFileHeaderIsReportedAndListed) {
  std::string broken = EntryBlock({"bad.txt", "b"});
  broken[EntryHeaderSize] ^= 0x20;  // "Bad.txt": the name no longer matches the checksum
  std::string setup = PutProgram("setup", SfxOf(Archive({broken, EntryBlock({"good.txt", "g"})})));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("\nBad.txt - Header du fichier cass\xC3\xA9\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n Bad.txt\n"), std::string::npos);
  EXPECT_NE(r.output.find("\n good.txt\n"), std::string::npos);
  EXPECT_NE(r.output.find("\n    2                2        2 100%\n"), std::string::npos);
}

TEST_F(E2e, LongNameIsCutAndItsHeaderReportedBroken) {
  std::string long_name(300, 'n');
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock({long_name, "l"}), EntryBlock({"next", "x"})})));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_NE(r.output.find("\n" + std::string(259, 'n') + " - Header du fichier cass"), std::string::npos);
  EXPECT_NE(r.output.find("\n next\n"), std::string::npos);
}

// An entry whose header fails its check is still taken as it reads, but a
// test or an extraction no longer ends in "Tout est OK": the module and
// kivpack count it as an error (status 1).  The listing keeps its status.
TEST_F(E2e, BrokenFileHeaderCountsAsAnError) {
  Put("data/ro.txt", "read only");
  Put("data/z.txt", "last");
  Pack({"--sfx", "--level", "0", "setup", "data"});
  std::string program = ReadFile(Path("setup"));
  std::size_t name = program.find("data/ro.txt");
  ASSERT_NE(name, std::string::npos);
  program[name + 9] = 'y';  // data/ro.tyt
  PutProgram("setup", program);
  struct Case {
    std::vector<std::string> command;  // run in out/
    int status;
    const char* shown;  // by the module
  } cases[] = {
      {{Path("setup"), "-v"}, 0, "\ndata/ro.tyt - Header du fichier cass\xC3\xA9\n"},
      {{Path("setup"), "-t"}, 1, "\nNombre total d'erreurs: 1\n"},
      {{Path("setup")}, 1, "\nNombre total d'erreurs: 1\n"},
      {{KIVPACK_PATH, "-l", Path("setup")}, 0, nullptr},
      {{KIVPACK_PATH, "-t", Path("setup")}, 1, nullptr},
      {{KIVPACK_PATH, "-x", Path("setup"), "-C", "."}, 1, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string out = "out" + std::to_string(n++);
    SCOPED_TRACE(c.command.size() > 1 ? c.command[1] : "extract");
    ProgramResult r = Run(c.command[0], std::vector<std::string>(c.command.begin() + 1, c.command.end()), out);
    EXPECT_EQ(r.status, c.status) << r.output << r.errors;
    if (c.shown != nullptr) {
      EXPECT_NE(r.output.find(c.shown), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("Tout est OK"), std::string::npos) << r.output;
    }
  }
  // Extracted as it reads, under the name it has now.
  EXPECT_EQ(ReadFile(Path("out2/data/ro.tyt")), "read only");
  EXPECT_EQ(ReadFile(Path("out5/data/ro.tyt")), "read only");
  EXPECT_EQ(ReadFile(Path("out5/data/z.txt")), "last");
}

TEST_F(E2e, TruncatedLastBlockIsAnUnexpectedEnd) {
  std::string archive = Archive({EntryBlock({"a", "a"}), EntryBlock({"b", std::string(100, 'b')})});
  archive.resize(archive.size() - 10);
  std::string setup = PutProgram("setup", SfxOf(archive));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_NE(r.output.find("\nFin de l'archive non pr\xC3\xA9vue"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\n    2              101      101 100%\n"), std::string::npos) << r.output;
}

// A few zero bytes after the last block, as the signing of a Windows program
// puts before its certificate table, end the archive quietly; other bytes
// there are still a block cut short.
TEST_F(E2e, ZeroPaddingAfterTheLastBlockEndsTheArchiveQuietly) {
  const std::string archive = Archive({EntryBlock({"a", "a"})});
  struct {
    std::string tail;
    bool unexpected_end;
  } cases[] = {{std::string(1, '\0'), false}, {std::string(6, '\0'), false}, {std::string("\0\0\x01", 3), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail.size());
    std::string setup = PutProgram("setup", SfxOf(archive + c.tail));
    for (const char* command : {"-v", "-t"}) {
      ProgramResult r = Run(setup, {command});
      EXPECT_EQ(r.output.find("Fin de l'archive") != std::string::npos, c.unexpected_end) << r.output;
      EXPECT_EQ(r.status, 0) << r.output;
    }
  }
}

TEST_F(E2e, SubBlocksAndUnknownBlocksAreSteppedOver) {
  std::string setup = PutProgram(
      "setup", SfxOf(Archive({EntryBlock({"one", "1"}), OtherBlock(0x77, "sub-block data"), OtherBlock(0x7A, "", false),
                              OtherBlock(0x7B, "xyz"), EntryBlock({"two", "2"})})));
  ProgramResult r = Run(setup, {"-v"});
  EXPECT_NE(r.output.find("\n    2                2        2 100%\n"), std::string::npos) << r.output;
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

}  // namespace
