// Extract and test: per-entry lines, CRC verdicts, the overwrite dialogue,
// names that try to leave the folder, and fatal ends that leave nothing behind.
#include <fcntl.h>
#include <sys/stat.h>

#include "e2e_common.h"

namespace {

// Runs self-extracting programs and judges their exit status, their console text and the tree they
// leave. Sound archives are packed from files put under data/ or tree/; damaged or odd ones are
// composed entry by entry with EntryBlock, Archive and SfxOf, then written by PutProgram. Most
// runs work in out/, apart from the sources, and a file placed there beforehand is what raises the
// overwrite question. EndsWith pins the closing lines of the text, where a plain find would accept
// them anywhere.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Extract : public E2e {
 protected:
  // A folder of stored entries in nested folders, an empty file and an empty folder.
  void PutTree() {
    // The fixed times are long past, so a file that merely kept its moment of extraction could not
    // match them.
    Put("data/a.txt", "alpha\n", 1600000000);
    Put("data/sub/deeper/b.txt", "beta\n", 1600000100);
    Put("data/sub/empty.txt", "", 1600000200);
    // mkdir makes one level only, so this relies on the lines above having made data/.
    mkdir(Path("data/void").c_str(), 0700);
    chmod(Path("data/a.txt").c_str(), 0600);
    chmod(Path("data/sub/deeper/b.txt").c_str(), 0751);
  }
};

TEST_F(Extract, StoredTreeExtractsWithTimesAndPermissions) {
  PutTree();
  Pack({"--sfx", "--level", "0", "setup", "data"});
  ProgramResult r = Run(Path("setup"), {}, "out");
  EXPECT_EQ(r.status, 0) << r.output;
  // rfind with position 0 can match at the very start only, so this reads as "starts with".
  EXPECT_EQ(r.output.rfind("\n\nExtraire depuis " + Path("setup") + "\n", 0), 0u) << r.output;
  // Names are shown with backslashes though the files on disk use slashes. The 10 characters of
  // data\a.txt get 46 spaces, then the verdict.
  EXPECT_NE(r.output.find("\nExtraire    " + Padded("data\\a.txt") + " Ok"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nCr\xC3\xA9" "ation    " + Padded("data\\void") + " Ok"), std::string::npos);
  EXPECT_TRUE(EndsWith(r.output, "\nTout est OK\n")) << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/a.txt")), "alpha\n");
  EXPECT_EQ(ReadFile(Path("out/data/sub/deeper/b.txt")), "beta\n");
  EXPECT_TRUE(Exists(Path("out/data/sub/empty.txt")));
  struct stat st;
  ASSERT_EQ(stat(Path("out/data/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1600000000);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(Path("out/data/sub/deeper/b.txt").c_str(), &st), 0);
  // The mask takes away write permission for group and others, which 0751 does not grant, so the
  // expected mode is still 0751.
  EXPECT_EQ(st.st_mode & 0777, 0751u & ~0022u);
  ASSERT_EQ(stat(Path("out/data/void").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

TEST_F(Extract, TestCreatesNothing) {
  PutTree();
  Pack({"--sfx", "--level", "0", "setup", "data"});
  ProgramResult r = Run(Path("setup"), {"-t"}, "out");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\nTest        " + Padded("data\\sub\\empty.txt") + " Ok"), std::string::npos);
  EXPECT_NE(r.output.find("\nTest        " + Padded("data\\void") + " Ok"), std::string::npos);
  // Run itself makes out/ as the working folder, so the folder exists and only its contents can
  // tell whether the test wrote something.
  EXPECT_TRUE(ListTree(Path("out")).empty());
}

TEST_F(Extract, CrcFailureRemovesTheFileAndCounts) {
  BuiltEntry bad{"bad.txt", "damaged"};
  // Puts a checksum in the entry that its contents do not have. It must be set before EntryBlock
  // turns the entry into bytes.
  bad.file_crc = 0x12345678;
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock(bad), EntryBlock({"good.txt", "good"})})));
  ProgramResult r = Run(setup, {}, "out");
  EXPECT_EQ(r.status, 3);
  // A failed entry never gets its " Ok": the verdict starts a new line that repeats the name.
  EXPECT_NE(r.output.find("\nExtraire    " + Padded("bad.txt") + "\nbad.txt              - Le CRC a \xC3\xA9" "chou\xC3\xA9"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(EndsWith(r.output, "\nNombre total d'erreurs: 1\n")) << r.output;
  EXPECT_FALSE(Exists(Path("out/bad.txt")));
  EXPECT_EQ(ReadFile(Path("out/good.txt")), "good");
}

TEST_F(Extract, LastProblemDecidesTheStatus) {
  BuiltEntry bad{"bad.txt", "damaged"};
  bad.file_crc = 1;
  BuiltEntry old{"old.txt", "x"};
  old.unp_ver = 15;
  std::string crc_then_version = PutProgram("one", SfxOf(Archive({EntryBlock(bad), EntryBlock(old)})));
  std::string version_then_crc = PutProgram("two", SfxOf(Archive({EntryBlock(old), EntryBlock(bad)})));
  // A CRC failure sets 3 and an unknown version sets 1, and the later one replaces the earlier.
  // CRC then version gives 1, version then CRC gives 3, so the status is neither the first nor the
  // highest.
  EXPECT_EQ(Run(crc_then_version, {"-t"}).status, 1);
  EXPECT_EQ(Run(version_then_crc, {"-t"}).status, 3);
}

TEST_F(Extract, UnknownVersionIsReportedAndTheNextEntryExtracts) {
  BuiltEntry old{"old.txt", "x"};
  old.unp_ver = 15;
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock(old), EntryBlock({"next.txt", "n"})})));
  ProgramResult r = Run(setup, {}, "out");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\nM\xC3\xA9thode inconnue dans old.txt"), std::string::npos);
  EXPECT_FALSE(Exists(Path("out/old.txt")));
  // The refused entry's data must still be stepped over, or the next header would not be found.
  EXPECT_EQ(ReadFile(Path("out/next.txt")), "n");
}

TEST_F(Extract, NoFileToExtract) {
  std::string setup = PutProgram("setup", SfxOf(Archive({})));
  ProgramResult r = Run(setup, {}, "out");
  EXPECT_EQ(r.status, 1);
  // The whole text is compared, so neither an error count nor "Tout est OK" may follow the
  // message.
  EXPECT_EQ(r.output, "\n\nExtraire depuis " + setup + "\n\nPas de fichier \xC3\xA0 extraire\n");
}

TEST_F(Extract, NamesNeverLeaveTheFolder) {
  struct Case {
    const char* name;
    const char* lands;    // where it is extracted, below out/, or null
    const char* report;   // the line that reports it
    int status;
  } cases[] = {
      {"C:\\x\\a.txt", "x/a.txt", "\nExtraire    x\\a.txt", 0},
      {"\\x\\b.txt", "x/b.txt", "\nExtraire    x\\b.txt", 0},
      {"/abs/c.txt", "abs/c.txt", "\nExtraire    abs\\c.txt", 0},
      // Every drive designation and separator in front goes, however mixed.
      {"C:C:\\x.txt", "x.txt", "\nExtraire    x.txt", 0},
      {"\\C:\\x.txt", "x.txt", "\nExtraire    x.txt", 0},
      {"/C:/x.txt", "x.txt", "\nExtraire    x.txt", 0},
      {"C:\\\\C:\\x.txt", "x.txt", "\nExtraire    x.txt", 0},
      {"C:", nullptr, "\nImpossible de cr\xC3\xA9" "er ", 1},
      {"..\\a.txt", nullptr, "\nImpossible de cr\xC3\xA9" "er ..\\a.txt", 1},
      {"a\\..\\..\\b", nullptr, "\nImpossible de cr\xC3\xA9" "er a\\..\\..\\b", 1},
  };
  for (const Case& c : cases) {
    // The extra level makes an escape visible: from jail/out, both ..\a.txt and a\..\..\b would
    // land directly in jail/, where the listing below would show them.
    RemoveTree(Path("jail"));
    std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock({c.name, "payload"})})));
    ProgramResult r = Run(setup, {}, "jail/out");
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_NE(r.output.find(c.report), std::string::npos) << c.name << r.output;
    std::vector<std::string> jail = ListTree(Path("jail"));
    // A refused name may leave nothing at all, so the only thing in jail/ is the working folder
    // that Run made.
    if (c.lands == nullptr) {
      EXPECT_EQ(jail, std::vector<std::string>{"out/"}) << c.name;
    } else {
      EXPECT_EQ(ReadFile(Path(std::string("jail/out/") + c.lands)), "payload") << c.name;
    }
  }
  // This local hides the fixture's dir for the rest of the test; Path still goes by the fixture's
  // member.
  BuiltEntry dir{"..\\up", ""};
  // These flags make the entry a folder, which has its own creation path and its own message.
  dir.flags = 0xE0;
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock(dir)})));
  RemoveTree(Path("jail"));
  ProgramResult r = Run(setup, {}, "jail/out");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\nImpossible de cr\xC3\xA9" "er le dossier ..\\up"), std::string::npos);
  EXPECT_NE(r.output.find("\nNombre total d'erreurs: 1"), std::string::npos) << r.output;
  EXPECT_EQ(ListTree(Path("jail")), std::vector<std::string>{"out/"});
}

TEST_F(Extract, FailedWriteIsFatalAndLeavesNoPartialFile) {
  Put("data/first.txt", "small");
  Put("data/large.bin", std::string(200000, 'L'));
  Pack({"--sfx", "--level", "0", "setup", "data"});
  // The shim's limit of 50000 lets the 5 bytes of first.txt through and stops large.bin, at
  // 200000, partway. The ASAN option is needed because AddressSanitizer otherwise refuses to start
  // when a preloaded library comes before its runtime.
  ProgramResult r = Run(Path("setup"), {}, "out", "",
                        {{"LD_PRELOAD", FAULT_SHIM_PATH}, {"KIVTEST_WRITE_LIMIT", "50000"},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  EXPECT_EQ(r.status, 5);
  EXPECT_TRUE(EndsWith(r.output, "\nErreur d'\xC3\xA9" "criture\nProgramme termin\xC3\xA9\n")) << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/first.txt")), "small");
  EXPECT_FALSE(Exists(Path("out/data/large.bin")));
}

TEST_F(Extract, OutputThatIsADeviceIsRefused) {
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock({"fifo", "x"})})));
  mkdir(Path("out").c_str(), 0755);
  mkfifo(Path("out/fifo").c_str(), 0600);
  ProgramResult r = Run(setup, {}, "out", "o\n");  // a FIFO without a reader must not block the run
  EXPECT_EQ(r.status, 5);
  // A link to a device is a link like any other: replaced, never written through.
  ASSERT_EQ(symlink("/dev/null", Path("out/dev").c_str()), 0);
  setup = PutProgram("setup", SfxOf(Archive({EntryBlock({"dev", "x"})})));
  r = Run(setup, {}, "out", "o\n");
  EXPECT_EQ(r.status, 0) << r.output;
  // Had the link survived, reading through it to /dev/null would give nothing, so "x" proves that
  // a regular file took its place.
  EXPECT_EQ(ReadFile(Path("out/dev")), "x");
}

TEST_F(Extract, EndOfInputAtTheOverwriteQuestionKeepsTheFile) {
  Put("data/a.txt", "new");
  Pack({"--sfx", "--level", "0", "setup", "data"});
  Put("out/data/a.txt", "old");
  ProgramResult r = Run(Path("setup"), {}, "out", "");
  // End of input counts as "Non" here, and keeping a file is no error. At the password question
  // the same end of input gives 255.
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\n\ndata\\a.txt existe d\xC3\xA9j\xC3\xA0. Ecrire dessus ?  Oui/Non/Tous/Renommer/Quitter "),
            std::string::npos)
      << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/a.txt")), "old");
}

// The overwrite dialogue as a person types it in a terminal.
TEST_F(Extract, OverwriteDialogueInATerminal) {
  Put("data/1.txt", "new1");
  Put("data/2.txt", "new2");
  Put("data/3.txt", "new3");
  Put("data/4.txt", "new4");
  Put("data/5.txt", "new5");
  Pack({"--sfx", "--level", "0", "setup", "data"});
  for (const char* n : {"1", "2", "3", "4", "5"}) Put(std::string("out/data/") + n + ".txt", "old");
  // Placed in out/ and not in out/data/, because a new name typed in the dialogue is taken from
  // the working folder, not from the entry's folder.
  Put("out/taken.txt", "taken");
  const std::string ask = "Ecrire dessus ?  Oui/Non/Tous/Renommer/Quitter ";
  // The answers are used in order, although the awaited question is mostly the same. RunInTerminal
  // is called directly, without Run's making of folders, so out/ must exist already; the files put
  // there saw to that.
  ProgramResult r = RunInTerminal({Path("setup"), {}, Path("out"), "", {}},
                                  {{ask, "x\r"},            // unknown letter: asked again
                                   {ask, "o\r"},            // 1: replaced
                                   {ask, "n\r"},            // 2: kept
                                   {ask, "r\r"},            // 3: renamed...
                                   {"Entrez un nouveau nom: ", "taken.txt\r"},
                                   {ask, "r\r"},            // ...to a name that exists too
                                   {"Entrez un nouveau nom: ", "renamed.txt\r"},
                                   {ask, "t\r"}});          // 4 and 5: all replaced
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/1.txt")), "new1");
  EXPECT_EQ(ReadFile(Path("out/data/2.txt")), "old");
  EXPECT_EQ(ReadFile(Path("out/data/3.txt")), "old");
  EXPECT_EQ(ReadFile(Path("out/taken.txt")), "taken");
  EXPECT_EQ(ReadFile(Path("out/renamed.txt")), "new3");
  EXPECT_EQ(ReadFile(Path("out/data/4.txt")), "new4");
  EXPECT_EQ(ReadFile(Path("out/data/5.txt")), "new5");
  EXPECT_NE(r.output.find("Extraire    " + Padded("renamed.txt") + " Ok"), std::string::npos) << r.output;
}

TEST_F(Extract, QuitAtTheOverwriteQuestion) {
  Put("data/1.txt", "new1");
  Pack({"--sfx", "--level", "0", "setup", "data"});
  Put("out/data/1.txt", "old");
  ProgramResult r = RunInTerminal({Path("setup"), {}, Path("out"), "", {}},
                                  {{"Renommer/Quitter ", "q\r"}});
  // Quitting has a status of its own, unlike "Non", which ends with 0.
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(ReadFile(Path("out/data/1.txt")), "old");
}

TEST_F(Extract, HundredsOfFilesComeOutIdentical) {
  for (int i = 0; i < 300; i++) {
    std::string content;
    // Lengths run from 0 to 995 and wrap: file 0 is empty, file 142 has 994 letters and file 143
    // has 1. The letters depend on both indexes, so file 1 starts with "fm", and contents put
    // under the wrong name would show.
    for (int k = 0; k < i * 7 % 1000; k++) content += static_cast<char>('a' + (i * 31 + k * 7) % 26);
    // Twelve folders get 25 files each.
    Put("tree/d" + std::to_string(i % 12) + "/f" + std::to_string(i) + ".txt", content);
  }
  Pack({"--sfx", "--level", "0", "setup", "tree"});
  ProgramResult r = Run(Path("setup"), {}, "out");
  EXPECT_EQ(r.status, 0) << r.output.substr(0, 2000);
  // diff -r ends with 0 only when both trees hold the same names and contents, so missing and
  // surplus files fail as well as altered ones.
  ProgramResult diff = RunProgram({"/usr/bin/diff", {"-r", Path("tree"), Path("out/tree")}, "", "", {}});
  EXPECT_EQ(diff.status, 0) << diff.output;
}

}  // namespace
