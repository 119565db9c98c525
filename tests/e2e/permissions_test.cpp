// What permissions decide, tried as a person without privileges: root, which
// CI runs as, reads and writes whatever the modes say, so these runs drop to
// the unprivileged user (or skip, saying why).
#include <sys/stat.h>

#include "e2e_common.h"

namespace {

class Permissions : public E2e {
 protected:
  void SetUp() override {
    E2e::SetUp();
    std::string problem = UnprivilegedRunProblem();
    if (!problem.empty()) GTEST_SKIP() << problem;
  }
};

TEST_F(Permissions, HelpOpensNoFile) {
  // The program cannot read itself, yet the help comes: nothing is opened.
  std::string module = PutProgram("module", ModuleBytes());
  chmod(module.c_str(), 0111);
  ProgramResult r = RunUnprivileged(module, {"-?"}, "out");
  EXPECT_EQ(r.status, 7) << r.output;
}

TEST_F(Permissions, UnreadableProgramEndsWithSix) {
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock({"a.txt", "alpha"})})));
  chmod(setup.c_str(), 0111);
  for (const char* sw : {"-t", "-v"}) {
    ProgramResult r = RunUnprivileged(setup, {sw}, "out");
    EXPECT_EQ(r.status, 6) << sw;
    EXPECT_EQ(r.output, "\nImpossible d'ouvrir " + setup + "\n") << sw;
  }
}

TEST_F(Permissions, ReadOnlyFileIsReplacedAfterYes) {
  Put("data/ro.txt", "new");
  Pack({"--sfx", "--level", "0", "setup", "data"});
  Put("out/data/ro.txt", "old");
  chmod(Path("out/data/ro.txt").c_str(), 0444);
  ProgramResult r = RunUnprivileged(Path("setup"), {}, "out", "o\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/ro.txt")), "new");
}

// A directory stored without write permission, or with the DOS read-only
// attribute, still takes the entries stored inside it.
TEST_F(Permissions, ReadOnlyDirectoriesTakeTheirEntries) {
  BuiltEntry unix_dir{"locked", ""};
  unix_dir.flags = 0xE0;
  unix_dir.attr = 040555;
  BuiltEntry dos_dir{"dos", ""};
  dos_dir.flags = 0xE0;
  dos_dir.host_os = 2;
  dos_dir.attr = 0x11;
  std::string setup = PutProgram(
      "setup", SfxOf(Archive({EntryBlock(unix_dir), EntryBlock({"locked\\inside.txt", "in"}), EntryBlock(dos_dir),
                              EntryBlock({"dos\\inside.txt", "dos"})})));
  ProgramResult r = RunUnprivileged(setup, {}, "out");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(Path("out/locked/inside.txt")), "in");
  EXPECT_EQ(ReadFile(Path("out/dos/inside.txt")), "dos");
  struct stat st;
  ASSERT_EQ(stat(Path("out/locked").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(Permissions, UnwritableFolderReportsEachFile) {
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock({"a.txt", "a"}), EntryBlock({"b.txt", "b"})})));
  mkdir(Path("out").c_str(), 0555);
  ProgramResult r = RunUnprivileged(setup, {}, "out");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("\nImpossible de cr\xC3\xA9" "er a.txt\nImpossible de cr\xC3\xA9" "er b.txt"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(ListTree(Path("out")).empty());
}

}  // namespace
