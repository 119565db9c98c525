// kivpack's reading verbs: --list, --test and --extract of archives,
// self-extracting programs and volume sets, never interactive, with every
// safety rule of the module's extraction.
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_common.h"
#include "platform/little_endian.h"
#include "support/signed_program.h"

namespace {

class ReadVerbs : public E2e {
 protected:
  ProgramResult Kivpack(const std::vector<std::string>& args, const std::string& input = "") const {
    return RunProgram({KIVPACK_PATH, args, dir, input, {{"LC_ALL", "C.UTF-8"}}});
  }

  // A tree of a few kinds of file below src/.
  void PutTree() const {
    Put("src/data/a.txt", "alpha\n");
    Put("src/data/sub/b.bin", Noise(70000, 1));
    Put("src/data/sub/c.txt", std::string(50000, 'c') + "end\n");
    Put("src/data/empty", "");
  }

  static std::vector<std::string> Tree() {
    return {"data/", "data/a.txt", "data/empty", "data/sub/", "data/sub/b.bin", "data/sub/c.txt"};
  }

  void ExpectSameFiles(const std::string& out) const {
    for (const std::string& rel : Tree()) {
      if (rel.back() == '/') continue;
      EXPECT_TRUE(ReadFile(Path(out + "/" + rel)) == ReadFile(Path("src/" + rel))) << rel << " is not the packed file";
    }
  }
};

// Every kind of archive kivpack writes, read back by kivpack: the same files,
// status 0, and the listing names every entry.
TEST_F(ReadVerbs, ReadsEveryKindOfArchive) {
  PutTree();
  WriteFile(Path("pw"), "s3cret\n");
  struct Case {
    const char* what;
    std::vector<std::string> pack;  // kivpack's options; the archive is Path(file)
    const char* file;
    std::vector<std::string> read;  // options of the reading runs
  } cases[] = {
      {"plain archive, solid", {}, "a.kiv", {}},
      {"plain archive, not solid", {"--no-solid", "--level", "1"}, "b.kiv", {}},
      {"stored", {"--level", "0"}, "c.kiv", {}},
      {"POSIX program", {"--sfx"}, "setup", {}},
      {"encrypted", {"--password-file", Path("pw")}, "e.kiv", {"--password-file", Path("pw")}},
      {"volume set", {"--volume-size", "30k"}, "v.kiv", {}},
      {"encrypted volumes of a program", {"--sfx", "--volume-size", "80k", "--password-file", Path("pw")}, "vs",
       {"--password-file", Path("pw")}},
#ifdef WIN32_MODULE_PATH
      {"Windows program", {"--sfx", "--module", WIN32_MODULE_PATH}, "setup.exe", {}},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> pack = c.pack;
    pack.insert(pack.end(), {"-q", Path(c.file), "data"});
    ProgramResult r = RunProgram({KIVPACK_PATH, pack, Path("src"), "", {}});
    ASSERT_EQ(r.status, 0) << r.errors;

    auto read = [&](std::vector<std::string> args) {
      args.insert(args.end(), c.read.begin(), c.read.end());
      return Kivpack(args);
    };
    r = read({"--list", Path(c.file)});
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    for (const char* name : {"data\\a.txt", "data\\sub\\b.bin", "data\\empty"})
      EXPECT_NE(r.output.find(name), std::string::npos) << name << "\n" << r.output;
    EXPECT_NE(r.output.find(" 6 entries"), std::string::npos) << r.output;

    r = read({"--test", Path(c.file)});
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_NE(r.output.find("\nAll OK\n"), std::string::npos) << r.output;

    const std::string out = std::string("out-") + c.file;
    r = read({"--extract", Path(c.file), "-C", Path(out)});
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(ListTree(Path(out)), Tree());
    ExpectSameFiles(out);
  }
}

// Damage, a missing password and a wrong one are errors: status 2, nothing
// half-written left behind.
TEST_F(ReadVerbs, FailuresEndWithTwo) {
  PutTree();
  WriteFile(Path("pw"), "s3cret\n");
  WriteFile(Path("wrong"), "guess\n");
  Pack({"-q", "--no-solid", "--password-file", Path("pw"), Path("e.kiv"), "src/data"});
  Pack({"-q", "--level", "0", Path("p.kiv"), "src/data"});
  std::string damaged = ReadFile(Path("p.kiv"));
  damaged[damaged.size() - 100] ^= 0x55;  // inside the last entry's stored data
  WriteFile(Path("d.kiv"), damaged);

  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"no password", {"--extract", Path("e.kiv")}, "is encrypted: give its password with --password-file"},
      {"wrong password", {"--extract", Path("e.kiv"), "--password-file", Path("wrong")}, "(wrong password?)"},
      {"damaged data", {"--extract", Path("d.kiv")}, "CRC failed"},
      {"damaged data, test", {"--test", Path("d.kiv")}, "CRC failed"},
      {"no archive", {"--test", Path("pw")}, "is not an archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveTree(Path("out"));
    mkdir(Path("out").c_str(), 0755);
    ProgramResult r = RunProgram({KIVPACK_PATH, c.args, Path("out"), "", {}});
    EXPECT_EQ(r.status, 2) << r.output << r.errors;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    // Whatever stands is whole: an entry as it was packed, or a folder.
    for (const std::string& rel : ListTree(Path("out"))) {
      if (rel.back() == '/') continue;
      EXPECT_TRUE(ReadFile(Path("out/" + rel)) == ReadFile(Path(rel))) << rel << " is not the packed file";
    }
  }
}

// A listing that stops short of the archive, at a missing volume or at the
// end of a cut file, is a fatal error: status 2, after the lines it could
// give.
TEST_F(ReadVerbs, IncompleteArchivesListWithTwo) {
  PutTree();
  Pack({"-q", "--level", "0", "--volume-size", "40k", Path("v.kiv"), "src/data"});
  Pack({"-q", "--level", "0", Path("p.kiv"), "src/data"});
  ASSERT_TRUE(Exists(Path("v.k01")));
  ASSERT_EQ(rename(Path("v.k01").c_str(), Path("gone.k01").c_str()), 0);
  std::string whole = ReadFile(Path("p.kiv"));
  WriteFile(Path("cut.kiv"), whole.substr(0, whole.size() - 1000));
  struct Case {
    const char* file;
    const char* says;
  } cases[] = {{"v.kiv", "\nCannot find volume "}, {"cut.kiv", "\nUnexpected end of archive"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ProgramResult r = Kivpack({"--list", Path(c.file)});
    EXPECT_EQ(r.status, 2) << r.output << r.errors;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("src\\data\\a.txt"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" entries"), std::string::npos) << r.output;
  }
  ASSERT_EQ(rename(Path("gone.k01").c_str(), Path("v.k01").c_str()), 0);
  EXPECT_EQ(Kivpack({"--list", Path("v.kiv")}).status, 0);
}

// A write that fails names the file and the system's reason, ends the run
// with 2, and leaves no part of the file.
TEST_F(ReadVerbs, WriteErrorNamesTheFileAndTheReason) {
  PutTree();
  Pack({"-q", "--level", "0", Path("x.kiv"), "src/data"});
  mkdir(Path("out").c_str(), 0755);
  ProgramResult r = RunProgram({KIVPACK_PATH,
                                {"--extract", Path("x.kiv")},
                                Path("out"),
                                "",
                                {{"LD_PRELOAD", FAULT_SHIM_PATH},
                                 {"KIVTEST_WRITE_LIMIT", "30000"},
                                 {"ASAN_OPTIONS", "verify_asan_link_order=0"}}});
  EXPECT_EQ(r.status, 2) << r.output << r.errors;
  EXPECT_NE(r.output.find("\nsrc/data/sub/b.bin: cannot write: No space left on device\n"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("Write error"), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(Path("out/src/data/sub/b.bin")));
}

// Folders get their stored times once the files inside are written, which
// would otherwise leave them with the time of the extraction.
TEST_F(ReadVerbs, FoldersKeepTheirTimes) {
  PutTree();
  const time_t times[] = {1600000000, 1600000100};  // even seconds: stored to two
  const char* folders[] = {"src/data", "src/data/sub"};
  for (int i = 0; i < 2; i++) {
    struct utimbuf t = {times[i], times[i]};
    ASSERT_EQ(utime(Path(folders[i]).c_str(), &t), 0);
  }
  ProgramResult packed = RunProgram({KIVPACK_PATH, {"-q", Path("x.kiv"), "data"}, Path("src"), "", {}});
  ASSERT_EQ(packed.status, 0) << packed.errors;
  ProgramResult r = Kivpack({"--extract", Path("x.kiv"), "-C", Path("out")});
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  const char* extracted[] = {"out/data", "out/data/sub"};
  for (int i = 0; i < 2; i++) {
    struct stat st;
    ASSERT_EQ(stat(Path(extracted[i]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, times[i]) << extracted[i];
  }
}

// Ctrl+C ends kivpack with 130, as a shell reports such a run, with the
// terminal given back as it was even while a password was being asked.
TEST_F(ReadVerbs, CtrlCEndsWith130) {
  PutTree();
  WriteFile(Path("pw"), "s3cret\n");
  Pack({"-q", "--password-file", Path("pw"), Path("e.kiv"), "src/data"});
  ProgramResult r = RunInTerminal({KIVPACK_PATH, {"--extract", Path("e.kiv"), "-C", Path("out")}, dir, "", {}},
                                  {{"Password for ", "", [](int pid) { kill(pid, SIGINT); }}});
  EXPECT_EQ(r.status, 130) << r.output;
  ASSERT_NE(r.terminal_lflag, -1) << r.output;
  EXPECT_TRUE(r.terminal_lflag & ECHO) << "echo left off";
  for (const std::string& rel : ListTree(Path("out"))) EXPECT_EQ(rel.back(), '/') << rel << ": no file is written";
}

// A file that has an entry's name: kept by default with a line that says so,
// replaced with always, or the entry gets the first free NAME.N with rename.
// A link at the name is never written through.
TEST_F(ReadVerbs, ExistingFilesAndLinks) {
  Put("src/a.txt", "new a\n");
  Put("src/b.txt", "new b\n");
  Put("src/c.txt", "new c\n");
  // The stored names are relative to src/: packed from there.
  ProgramResult packed =
      RunProgram({KIVPACK_PATH, {"-q", Path("x.kiv"), "a.txt", "b.txt", "c.txt"}, Path("src"), "", {}});
  ASSERT_EQ(packed.status, 0) << packed.errors;

  struct Case {
    const char* overwrite;  // nullptr: the default
    const char* says;
    const char* a;          // out/a.txt afterwards
    const char* renamed;    // out/a.txt.1 afterwards, or nullptr for none
  } cases[] = {
      {nullptr, "\nKeeping     a.txt (it already exists)", "old a\n", nullptr},
      {"--overwrite=never", "\nKeeping     a.txt (it already exists)", "old a\n", nullptr},
      {"--overwrite=always", "\nExtracting  a.txt", "new a\n", nullptr},
      {"--overwrite=rename", "\nExtracting  a.txt.1", "old a\n", "new a\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.overwrite == nullptr ? "default" : c.overwrite);
    RemoveTree(Path("out"));
    Put("out/a.txt", "old a\n");
    Put("elsewhere/target", "not to be written\n");
    ASSERT_EQ(symlink(Path("elsewhere/target").c_str(), Path("out/b.txt").c_str()), 0);
    std::vector<std::string> args = {"--extract", Path("x.kiv"), "-C", Path("out")};
    if (c.overwrite != nullptr) args.push_back(c.overwrite);
    ProgramResult r = Kivpack(args);
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(ReadFile(Path("out/a.txt")), c.a);
    EXPECT_EQ(Exists(Path("out/a.txt.1")), c.renamed != nullptr);
    if (c.renamed != nullptr) {
      EXPECT_EQ(ReadFile(Path("out/a.txt.1")), c.renamed);
    }
    EXPECT_EQ(ReadFile(Path("elsewhere/target")), "not to be written\n") << "written through a link";
  }
}

// kivpack answers the module's questions itself, from its command line: what
// waits on standard input, a 'q' for the archive comment's pause or a 'y' for
// a file that exists, is never read for an answer.
TEST_F(ReadVerbs, StandardInputIsNeverAnAnswer) {
  Put("src/a.txt", "new a\n");
  Put("src/b.txt", "new b\n");
  Put("comment.txt", "the comment\n");
  ProgramResult packed = RunProgram(
      {KIVPACK_PATH, {"-q", "--comment-file", Path("comment.txt"), Path("x.kiv"), "a.txt", "b.txt"}, Path("src"), "", {}});
  ASSERT_EQ(packed.status, 0) << packed.errors;
  Put("out/a.txt", "old a\n");
  const std::vector<std::string> runs[] = {{"--test", Path("x.kiv")}, {"--extract", Path("x.kiv"), "-C", Path("out")}};
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[0]);
    ProgramResult r = Kivpack(args, "q\ny\nyes\n");
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(r.output.find("the comment"), std::string::npos) << r.output;
  }
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "old a\n");
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "new b\n");
}

// Names that would leave the folder: never anything outside -C's folder.
TEST_F(ReadVerbs, NamesNeverLeaveTheFolder) {
  const char* names[] = {"..\\a.txt", "a\\..\\..\\b.txt", "/abs/c.txt", "C:\\x\\d.txt", "\\C:\\e.txt", "C:"};
  std::vector<std::string> blocks;
  for (const char* name : names) blocks.push_back(EntryBlock({name, "payload"}));
  BuiltEntry up{"..\\up", ""};
  up.flags = 0xE0;  // a folder
  up.attr = 040755;
  blocks.push_back(EntryBlock(up));
  Put("jail/hostile.kiv", Archive(blocks));
  ProgramResult r = Kivpack({"--extract", Path("jail/hostile.kiv"), "-C", Path("jail/out")});
  EXPECT_EQ(r.status, 1) << r.output << r.errors;
  for (const char* refused : {"\nCannot create ..\\a.txt: it would leave the folder",
                              "\nCannot create folder ..\\up: it would leave the folder"})
    EXPECT_NE(r.output.find(refused), std::string::npos) << refused << r.output;
  EXPECT_EQ(ListTree(Path("jail")), (std::vector<std::string>{"hostile.kiv", "out/", "out/abs/", "out/abs/c.txt",
                                                               "out/e.txt", "out/x/", "out/x/d.txt"}));
  EXPECT_EQ(ListTree(dir), (std::vector<std::string>{"jail/", "jail/hostile.kiv", "jail/out/", "jail/out/abs/",
                                                      "jail/out/abs/c.txt", "jail/out/e.txt", "jail/out/x/",
                                                      "jail/out/x/d.txt"}));
}

// PATHs pick entries by name or by folder; a PATH that names nothing is a
// warning.  In a solid archive the entries before a wanted one are decoded
// all the same, and nothing else is written.
TEST_F(ReadVerbs, PathsSelectEntries) {
  PutTree();
  for (const char* solid : {"--solid", "--no-solid"}) {
    SCOPED_TRACE(solid);
    ProgramResult packed = RunProgram({KIVPACK_PATH, {"-q", solid, Path("x.kiv"), "data"}, Path("src"), "", {}});
    ASSERT_EQ(packed.status, 0) << packed.errors;
    RemoveTree(Path("out"));
    ProgramResult r = Kivpack({"--extract", Path("x.kiv"), "-C", Path("out"), "data/sub/", "./data/a.txt"});
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(ListTree(Path("out")),
              (std::vector<std::string>{"data/", "data/a.txt", "data/sub/", "data/sub/b.bin", "data/sub/c.txt"}));
    ExpectSameFiles("out");

    r = Kivpack({"--test", Path("x.kiv"), "data/su", "data/a.txt"});
    EXPECT_EQ(r.status, 1) << r.output << r.errors;
    EXPECT_NE(r.errors.find("kivpack: data/su: not in the archive"), std::string::npos) << r.errors;
    EXPECT_NE(r.output.find("\nTesting     data\\a.txt"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("c.txt"), std::string::npos) << r.output;

    // Only PATHs that name nothing: each is named, and nothing else is said.
    r = Kivpack({"--test", Path("x.kiv"), "nothere", "data/b"});
    EXPECT_EQ(r.status, 1) << r.output << r.errors;
    EXPECT_EQ(r.errors, "kivpack: nothere: not in the archive\nkivpack: data/b: not in the archive\n");
    EXPECT_EQ(r.output.find("No files"), std::string::npos) << r.output;
  }
}

// Names and comments reach the output with every control character as '?'.
TEST_F(ReadVerbs, ControlBytesAreShownAsQuestionMarks) {
  BuiltEntry entry{"evil\x1b]0;title\x07.txt", "payload"};
  entry.comment = "line one\r\nline \x1b[2Jtwo\x9b" "31m\n";
  entry.flags = 0x08;  // the entry has a comment
  WriteFile(Path("x.kiv"), Archive({EntryBlock(entry)}));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--list", "--verbose", Path("x.kiv")},
                                               {"--test", Path("x.kiv")},
                                               {"--extract", Path("x.kiv"), "-C", Path("out")}}) {
    SCOPED_TRACE(args[0]);
    ProgramResult r = Kivpack(args);
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    EXPECT_EQ(r.output.find_first_of("\x1b\x07\x9b"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("evil?]0;title?.txt"), std::string::npos) << r.output;
    if (args[0] == "--list") {
      EXPECT_NE(r.output.find("line one\n"), std::string::npos) << r.output;
    }
  }
}

// The password is asked once on the terminal when no file gives it, before
// the entry that needs it is decoded, and never echoed.
TEST_F(ReadVerbs, PasswordFromTheTerminal) {
  PutTree();
  WriteFile(Path("pw"), "s3cret\n");
  Pack({"-q", "--no-solid", "--password-file", Path("pw"), Path("e.kiv"), "src/data"});
  ProgramResult r = RunInTerminal({KIVPACK_PATH, {"--test", Path("e.kiv")}, dir, "", {}},
                                  {{"Password for src\\data\\a.txt: ", "s3cret\r"}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("s3cret"), std::string::npos) << "the password was echoed";
  EXPECT_EQ(r.output.find("Password for", r.output.find("Password for") + 1), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("All OK"), std::string::npos) << r.output;
}

// Reading takes no packing option, and the reading options need their verb.
TEST_F(ReadVerbs, OptionsOfTheOtherJobAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--extract", "x.kiv", "--level", "5"}, "--level is for packing"},
      {{"--list", "--test", "x.kiv"}, "give one of --list, --test and --extract"},
      {{"--test", "x.kiv", "-C", "out"}, "--directory and --overwrite go with --extract"},
      {{"out.kiv", "src", "--overwrite=always"}, "--directory and --overwrite go with --extract"},
      {{"--extract", "x.kiv", "--overwrite=sometimes"}, "--overwrite takes never, always or rename"},
      {{"--extract"}, "which archive?"},
      // The reader seeks, and a FIFO without a writer would keep it waiting.
      {{"--test", "fifo"}, "fifo: not a regular file"},
      {{"--list", "."}, ".: not a regular file"},
      {{"--list", "none.kiv"}, "none.kiv: No such file or directory"},
  };
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const Case& c : cases) {
    ProgramResult r = RunProgram({KIVPACK_PATH, c.args, dir, "", {}});
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
  }
}

#ifdef WIN32_MODULE_PATH
// A vendor signs setup.exe after packing it: the certificate table that ends
// the file is no part of the archive, and nothing is taken from it, even an
// entry block planted at its start (the signature does not cover the table).
TEST_F(ReadVerbs, SignedWindowsProgram) {
  KIV_NEEDS_TOOL(Exists(OSSLSIGNCODE_PATH) && Exists(OPENSSL_PATH), "needs osslsigncode and openssl");
  PutTree();
  // The table starts at the next multiple of 8 bytes.  A program that ends on
  // one has no padding before the table, so that the planted block lies right
  // where the last entry ends.
  ProgramResult r;
  for (int extra = 0; extra < 64; extra++) {
    Put("src/data/a.txt", "alpha\n" + Noise(static_cast<std::size_t>(extra), 7));
    r = RunProgram(
        {KIVPACK_PATH, {"-q", "--sfx", "--module", WIN32_MODULE_PATH, Path("unsigned.exe"), "data"}, Path("src"), "", {}});
    ASSERT_EQ(r.status, 0) << r.errors;
    if (ReadFile(Path("unsigned.exe")).size() % 8 == 0) break;
  }
  ASSERT_EQ(SignWithThrowawayCertificate(OPENSSL_PATH, OSSLSIGNCODE_PATH, dir, Path("unsigned.exe"), Path("setup.exe")),
            "");
  // The planted entry: right where the archive's blocks end, in place of the
  // table's first bytes (the program's size is kept).
  std::string program = ReadFile(Path("setup.exe"));
  const std::size_t archive_end = ReadFile(Path("unsigned.exe")).size();
  const std::string planted = EntryBlock({"planted.txt", "from the table"});
  auto le32 = [&](std::size_t at) { return GetLe32(reinterpret_cast<const unsigned char*>(program.data()) + at); };
  const std::size_t table = le32(le32(0x3C) + 24 + 96 + 4 * 8);  // the PE32 header's security directory
  ASSERT_EQ(table, archive_end);
  ASSERT_LT(table + planted.size(), program.size());
  program.replace(table, planted.size(), planted);
  WriteFile(Path("planted.exe"), program);

  for (const char* file : {"setup.exe", "planted.exe"}) {
    SCOPED_TRACE(file);
    r = Kivpack({"--list", Path(file)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(" 6 entries"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("planted.txt"), std::string::npos) << r.output;
    const std::string out = std::string("out-") + file;
    r = Kivpack({"--extract", Path(file), "-C", Path(out)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ListTree(Path(out)), Tree());
  }
}
#endif

}  // namespace
