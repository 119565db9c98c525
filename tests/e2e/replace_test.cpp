// Replacing what is in the folder: a failed entry never costs the file it
// would replace, a link at an entry's name is replaced and never written
// through, and a break of the run leaves no half-written file behind.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>

#include "e2e_common.h"

namespace {

class Replace : public E2e {
 protected:
  // out/ holds exactly the given files, no temporary file left beside them.
  void ExpectOutHolds(const std::vector<std::string>& files) const { EXPECT_EQ(ListTree(Path("out")), files); }

  // Writes a program whose one entry data/big.bin spans two volumes, with the
  // second volume moved away, so that the extraction stops at the insert-disk
  // question while the entry's output is open.
  void MakeSetWaitingForADisk() {
    Put("data/big.bin", Noise(100000, 7));
    Pack({"--sfx", "--level", "0", "--volume-size", std::to_string(ModuleBytes().size() + 60000), "setup", "data"});
    ASSERT_EQ(std::rename(Path("setup.k00").c_str(), Path("later").c_str()), 0);
  }
};

const std::vector<std::pair<std::string, std::string>> kRemovable = {
    {"LD_PRELOAD", FAULT_SHIM_PATH}, {"KIVTEST_REMOVABLE", "1"}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};

TEST_F(Replace, FailedEntryKeepsTheFileItWouldReplace) {
  // A CRC error in the new data.
  BuiltEntry bad{"a.txt", "new data"};
  bad.file_crc = 0x12345678;
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock(bad)})));
  Put("out/a.txt", "old");
  ProgramResult r = Run(setup, {}, "out", "o\n");
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "old");
  ExpectOutHolds({"a.txt"});

  // A wrong password.
  Put("data/a.txt", "new data");
  Put("pass", "right\n");
  Pack({"--sfx", "--password-file", "pass", "enc", "data"});
  Put("out/data/a.txt", "old");
  r = Run(Path("enc"), {}, "out", "wrong\no\n");
  EXPECT_EQ(r.status, 3) << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/a.txt")), "old");

  // A full disk: fatal, and still the old file stays.
  Put("data/a.txt", std::string(200000, 'n'));
  Pack({"--sfx", "--level", "0", "full", "data"});
  r = Run(Path("full"), {}, "out", "o\n",
          {{"LD_PRELOAD", FAULT_SHIM_PATH}, {"KIVTEST_WRITE_LIMIT", "50000"}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  EXPECT_EQ(r.status, 5) << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/a.txt")), "old");
  ExpectOutHolds({"a.txt", "data/", "data/a.txt"});
}

// An entry's line ends with Ok only once its file stands under its name.
TEST_F(Replace, NoOkBeforeTheFileStands) {
  const std::string shim = FAULT_SHIM_PATH;
  struct Case {
    const char* what;
    bool solid;
    bool folder_at_name;  // else the rename into place fails
    std::string shown;    // what the entry gets instead of Ok
  } cases[] = {
      {"a folder has the name", false, true, "\nImpossible de cr\xC3\xA9" "er data\\a.txt"},
      {"a folder has the name, solid", true, true, "\nOmettre     " + Padded("data\\a.txt")},
      {"the rename fails", false, false, "\nExtraire    " + Padded("data\\a.txt") + "\nImpossible de cr\xC3\xA9" "er data\\a.txt"},
  };
  Put("data/a.txt", "new a");
  Put("data/b.txt", "new b");
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string program = "setup" + std::to_string(n), out = "out" + std::to_string(n++);
    Pack({"--sfx", c.solid ? "--solid" : "--no-solid", program, "data"});
    if (c.folder_at_name) {
      Put(out + "/data/a.txt/inside", "kept");
    } else {
      Put(out + "/data/a.txt", "old");
    }
    std::vector<std::pair<std::string, std::string>> env;
    if (!c.folder_at_name) env = {{"LD_PRELOAD", shim}, {"KIVTEST_FAIL_RENAME", "a.txt"}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    ProgramResult r = Run(Path(program), {}, out, "o\n", env);
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find(c.shown), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(Padded("data\\a.txt") + " Ok"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\nExtraire    " + Padded("data\\b.txt") + " Ok"), std::string::npos) << r.output;
    EXPECT_EQ(ReadFile(Path(out + "/data/b.txt")), "new b");
    if (c.folder_at_name) EXPECT_EQ(ReadFile(Path(out + "/data/a.txt/inside")), "kept");
    else EXPECT_EQ(ReadFile(Path(out + "/data/a.txt")), "old");
    EXPECT_EQ(ListTree(Path(out + "/data")).size(), c.folder_at_name ? 3u : 2u) << "a temporary file is left";
  }
}

TEST_F(Replace, BreakRemovesTheTemporaryFileAndEndsWith255) {
  MakeSetWaitingForADisk();
  const std::string ask = "Continuer/Quitter ";
  struct Case {
    const char* how;
    std::string type;  // typed at the question
    int signal;        // or sent to the program
  } cases[] = {{"Ctrl+C", "\x03", 0}, {"SIGTERM", "", SIGTERM}, {"SIGHUP", "", SIGHUP}};
  for (const Case& c : cases) {
    RemoveTree(Path("out"));
    Put("out/data/big.bin", "old");
    int signal = c.signal;
    ProgramResult r = RunInTerminal({Path("setup"), {}, Path("out"), "", kRemovable},
                                    {{"Renommer/Quitter ", "o\r"},
                                     {ask, c.type, [signal](int pid) {
                                        if (signal != 0) kill(pid, signal);
                                      }}});
    EXPECT_EQ(r.status, 255) << c.how << r.output;
    EXPECT_EQ(ReadFile(Path("out/data/big.bin")), "old") << c.how;
    ExpectOutHolds({"data/", "data/big.bin"});
  }
}

// A break at the hidden password read gives the terminal back as it was, and
// the process that holds the password writes no core file.
TEST_F(Replace, BreakAtThePasswordRestoresTheTerminal) {
  Put("data/a.txt", "secret data");
  Put("pass", "right\n");
  Pack({"--sfx", "--password-file", "pass", "setup", "data"});
  mkdir(Path("out").c_str(), 0755);
  std::string core_limit;
  ProgramResult r = RunInTerminal({Path("setup"), {}, Path("out"), "", {}},
                                  {{"Entrez le mot de passe pour a.txt: ", "", [&core_limit](int pid) {
                                      std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
                                      for (std::string line; std::getline(limits, line);)
                                        if (line.rfind("Max core file size", 0) == 0) core_limit = line;
                                      kill(pid, SIGTERM);
                                    }}});
  EXPECT_EQ(r.status, 255) << r.output;
  ASSERT_NE(r.terminal_lflag, -1) << r.output;
  EXPECT_TRUE(r.terminal_lflag & ECHO) << "echo left off";
  EXPECT_TRUE(r.terminal_lflag & ISIG);
  EXPECT_NE(core_limit.find(" 0 "), std::string::npos) << core_limit;
}

// What was typed before the password was asked for is not taken for it: the
// answer to the reuse question is followed at once by a wrong line.
TEST_F(Replace, TypeAheadIsNotTakenForThePassword) {
  Put("data/a.txt", "alpha");
  Put("data/b.txt", "bravo");
  Put("pass", "right\n");
  Pack({"--sfx", "--level", "0", "--password-file", "pass", "setup", "data"});
  mkdir(Path("out").c_str(), 0755);
  ProgramResult r = RunInTerminal({Path("setup"), {}, Path("out"), "", {}},
                                  {{"Entrez le mot de passe pour a.txt: ", "right\r"},
                                   {"Oui/Non/Tous ", "n\rtyped-ahead\r"},
                                   {"Entrez le mot de passe pour b.txt: ", "right\r"}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/b.txt")), "bravo") << r.output;
}

TEST_F(Replace, LinkAtTheNameIsReplacedNeverWrittenThrough) {
  std::string setup = PutProgram("setup", SfxOf(Archive({EntryBlock({"to-victim", "archive data"}),
                                                         EntryBlock({"dangling", "archive data"})})));
  struct Case {
    const char* answers;
    bool replaced;
  } cases[] = {{"o\no\n", true}, {"n\nn\n", false}, {"", false}};
  for (const Case& c : cases) {
    RemoveTree(Path("out"));
    Put("victim", "user data");
    chmod(Path("victim").c_str(), 0600);
    mkdir(Path("out").c_str(), 0755);
    ASSERT_EQ(symlink("../victim", Path("out/to-victim").c_str()), 0);
    ASSERT_EQ(symlink("../created", Path("out/dangling").c_str()), 0);
    ProgramResult r = Run(setup, {}, "out", c.answers);
    EXPECT_EQ(r.status, c.replaced ? 0 : 1) << c.answers << r.output;
    EXPECT_NE(r.output.find("to-victim existe d\xC3\xA9j\xC3\xA0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("dangling existe d\xC3\xA9j\xC3\xA0"), std::string::npos) << r.output;
    EXPECT_EQ(ReadFile(Path("victim")), "user data");
    struct stat st;
    ASSERT_EQ(stat(Path("victim").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the link's target got new permissions";
    EXPECT_FALSE(Exists(Path("created")));
    for (const char* name : {"out/to-victim", "out/dangling"}) {
      ASSERT_EQ(lstat(Path(name).c_str(), &st), 0);
      EXPECT_EQ(S_ISLNK(st.st_mode), !c.replaced) << name;
      if (c.replaced) {
        EXPECT_EQ(ReadFile(Path(name)), "archive data") << name;
      }
    }
  }
  // A directory entry is not created through a link at its name.
  BuiltEntry folder{"folder", ""};
  folder.flags = 0xE0;
  folder.attr = 040755;
  setup = PutProgram("setup", SfxOf(Archive({EntryBlock(folder)})));
  RemoveTree(Path("out"));
  mkdir(Path("out").c_str(), 0755);
  ASSERT_EQ(symlink("../made", Path("out/folder").c_str()), 0);
  Run(setup, {}, "out");
  EXPECT_FALSE(Exists(Path("made")));
}

// No link on the way to an entry is followed, whoever reads the archive: a
// link to a folder outside, planted in the extraction folder at a folder's
// name (a folder entry's among them) or deeper, leads nothing out of it.
// Such an entry cannot be made and counts as an error; the others are
// extracted, and the links and what they point to stay as they were.
TEST_F(Replace, NothingWrittenThroughAFolderLinkOnTheWay) {
  Put("data/lnk/payload", "p");
  Put("data/lnk/sub/deep", "d");
  Put("data/real/lnk/x", "x");
  Put("data/lnkd/inner", "i");  // after the folder entry data/lnkd
  Put("data/ok.txt", "ok");
  Pack({"--sfx", "setup", "data"});
  const std::string links[] = {"out/data/lnk", "out/data/real/lnk", "out/data/lnkd"};
  struct Reader {
    const char* name;
    std::vector<std::string> command;  // run in out/
  } readers[] = {{"the module", {Path("setup")}}, {"kivpack -x", {KIVPACK_PATH, "-x", Path("setup"), "-C", "."}}};
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.name);
    RemoveTree(Path("out"));
    RemoveTree(Path("outside"));
    Put("outside/kept", "user data");
    MakeParents(Path("out/data/real/"));
    for (const std::string& link : links) ASSERT_EQ(symlink(Path("outside").c_str(), Path(link).c_str()), 0) << link;
    ProgramResult r =
        Run(reader.command[0], std::vector<std::string>(reader.command.begin() + 1, reader.command.end()), "out");
    EXPECT_EQ(r.status, 1) << r.output << r.errors;
    EXPECT_EQ(ListTree(Path("outside")), std::vector<std::string>{"kept"}) << r.output;
    EXPECT_EQ(ReadFile(Path("outside/kept")), "user data");
    EXPECT_EQ(ReadFile(Path("out/data/ok.txt")), "ok");
    for (const std::string& link : links) {
      struct stat st;
      ASSERT_EQ(lstat(Path(link).c_str(), &st), 0) << link;
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    if (reader.command[0] == KIVPACK_PATH) {
      EXPECT_NE(r.output.find("\nCannot create data\\lnk\\payload: a folder on the way is a link"), std::string::npos)
          << r.output;
    } else {
      for (const char* name : {"data\\lnk\\payload", "data\\lnk\\sub\\deep", "data\\real\\lnk\\x", "data\\lnkd\\inner"})
        EXPECT_NE(r.output.find(std::string("\nImpossible de cr\xC3\xA9" "er ") + name), std::string::npos) << name << r.output;
      EXPECT_NE(r.output.find("\nImpossible de cr\xC3\xA9" "er le dossier data\\lnk\\sub"), std::string::npos);
      EXPECT_NE(r.output.find("\nNombre total d'erreurs: 5"), std::string::npos) << r.output;
    }
  }
}

// A program whose path is longer than the old 260-byte buffer: cut, it named
// another program, whose archive was then extracted instead.
TEST_F(Replace, LongProgramPathIsNeverCut) {
  std::string folder = Path("deep");
  while (folder.size() < 200) folder += "/" + std::string(40, 'd');
  MakeParents(folder + "/");
  std::string program = folder + "/" + std::string(120, 's');
  std::string cut = program.substr(0, 259);
  ASSERT_GT(cut.size(), folder.size() + 1);
  WriteFile(program, SfxOf(Archive({EntryBlock({"right.txt", "right"})})));
  WriteFile(cut, SfxOf(Archive({EntryBlock({"decoy.txt", "decoy"})})));
  chmod(program.c_str(), 0755);
  MakeParents(Path("out/"));
  ProgramResult r = RunProgram({program, {}, Path("out"), "", {}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ListTree(Path("out")), std::vector<std::string>{"right.txt"});
}

}  // namespace
