// kivpack.exe, the packer for 64-bit Windows, under wine64: it packs a tree
// with the Windows file interfaces (names in UTF-16, DOS attributes, a file
// that another program holds open), lists, tests and extracts with every
// rule of the Windows module, and gives the same archive as POSIX kivpack.
// The program that the shipped i686 module makes of its archive runs once,
// under Wine's 32-bit loader (the Shipped test).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archive/format.h"
#include "platform/little_endian.h"
#include "support/archive_builder.h"
#include "support/process.h"
#include "win32/wine_fixture.h"
#include "win32/wine_session.h"

namespace {

// café.txt as Wine reads it from a POSIX file system (UTF-8), and as the
// archive stores it: in code page 850, the Windows module's.
const std::string CafeUtf8 = "caf\xC3\xA9.txt";
const std::string CafeCp850 = "caf\x82.txt";

// Stored times under SOURCE_DATE_EPOCH are clamped to it; the tests' files
// are older, and every program of a test runs in UTC, so each file comes
// back with its own time.
std::vector<std::pair<std::string, std::string>> TestEnv() {
  return {{"SOURCE_DATE_EPOCH", "1700000000"}, {"TZ", "UTC"}};
}

class KivpackExe : public Wine {
 protected:
  void SetUp() override {
    KIV_NEEDS_TOOL(Exists(WIN64_PACKER_PATH) && Exists(HOLD_OPEN_PATH), "needs the x86_64 build of kivpack.exe");
    Wine::SetUp();
  }

  // The tree the tests pack, in src/data: text that packs well, noise that
  // does not, a name in the upper half of code page 850, a read-only file,
  // an empty file and an empty folder.
  void PutTree() const {
    std::string numbers;
    for (int i = 0; i < 15000; i++) numbers += std::to_string(i * 7919 % 10007) + "\n";
    Put("src/data/a.txt", "alpha\n", 1600000000);
    Put("src/data/" + CafeUtf8, "caf\xC3\xA9\n", 1600000102);
    Put("src/data/sub/numbers.txt", numbers, 1600000204);
    Put("src/data/sub/noise.bin", Noise(60000, 7), 1600000306);
    Put("src/data/empty.txt", "", 1600000408);
    Put("src/data/readonly.txt", "read me\n", 1600000510);
    chmod(Path("src/data/readonly.txt").c_str(), 0444);
    mkdir(Path("src/data/void").c_str(), 0755);
    Put("password", "mot de passe\n");
    Put("comment", "Bienvenue.\nDeux lignes de commentaire.\n");
    Put("note", "Une note");
  }

  ProgramResult Exe(const std::vector<std::string>& args, const std::string& rel_cwd = "src",
                    const std::string& packer = WIN64_PACKER_PATH) const {
    mkdir(Path(rel_cwd).c_str(), 0755);
    return RunUnderWine(Win64Build(), packer, args, Path(rel_cwd), "", TestEnv());
  }

  ProgramResult Posix(const std::string& program, const std::vector<std::string>& args,
                      const std::string& rel_cwd = "src") const {
    mkdir(Path(rel_cwd).c_str(), 0755);
    std::vector<std::pair<std::string, std::string>> env = TestEnv();
    env.emplace_back("LC_ALL", "C.UTF-8");
    return RunProgram({program, args, Path(rel_cwd), "", env});
  }

  // attrib's letters for each file, from one run of Wine's cmd in src.
  std::string Attributes(const std::vector<std::string>& files) const {
    std::string line;
    for (const std::string& file : files) line += (line.empty() ? "attrib " : " & attrib ") + file;
    ProgramResult r = RunUnderWine(Win64Build(), "cmd", {"/c", line}, Path("src"), "", TestEnv());
    EXPECT_EQ(r.status, 0) << r.errors;
    return r.output;
  }

  // Every file and folder of the tree packed, as extracted below root: the
  // same contents and times; the read-only file without its write bits.
  void ExpectSameTree(const std::string& root) const {
    std::vector<std::string> expected = ListTree(Path("src/data"));
    std::vector<std::string> got = ListTree(root + "/data");
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got, expected);
    for (const std::string& name : got) {
      if (name.back() == '/') continue;
      EXPECT_EQ(ReadFile(root + "/data/" + name), ReadFile(Path("src/data/" + name))) << name;
      struct stat a, b;
      ASSERT_EQ(stat((root + "/data/" + name).c_str(), &a), 0) << name;
      ASSERT_EQ(stat(Path("src/data/" + name).c_str(), &b), 0) << name;
      EXPECT_EQ(a.st_mtime, b.st_mtime) << name;
      EXPECT_EQ((a.st_mode & 0222) == 0, name == "readonly.txt") << name;
    }
  }
};

// The line of the listing that names file.
std::string ListedLine(const std::string& listing, const std::string& file) {
  std::size_t at = listing.find("\\" + file);
  if (at == std::string::npos) return "";
  std::size_t begin = listing.rfind('\n', at);
  return listing.substr(begin == std::string::npos ? 0 : begin + 1, at - begin);
}

// Hidden and system files, a read-only one and a name in the upper half of
// the code page: listed with their attributes, tested, and extracted with
// them by kivpack.exe, and extracted by the POSIX module with what it keeps
// of them (the contents, the times, read-only as no write bit).
TEST_F(KivpackExe, PacksWindowsAttributesThatEveryReaderGivesBack) {
  PutTree();
  Put("src/data/hidden.txt", "hidden\n", 1600000612);
  Put("src/data/system.txt", "system\n", 1600000714);
  Attributes({"+h data\\hidden.txt", "+s data\\system.txt"});

  ProgramResult pack = Exe({"data.kiv", "data"});
  ASSERT_EQ(pack.status, 0) << pack.errors;
  EXPECT_NE(pack.output.find("data.kiv: 11 entries"), std::string::npos) << pack.output;
  EXPECT_EQ(pack.errors.find('\r'), std::string::npos) << "a progress line where there is no console";

  ProgramResult list = Exe({"-l", "data.kiv"});
  ASSERT_EQ(list.status, 0) << list.errors;
  EXPECT_NE(ListedLine(list.output, "hidden.txt").find("...H.A"), std::string::npos) << list.output;
  EXPECT_NE(ListedLine(list.output, "system.txt").find("....SA"), std::string::npos) << list.output;
  EXPECT_NE(ListedLine(list.output, "readonly.txt").find("..R..A"), std::string::npos) << list.output;
  EXPECT_NE(ListedLine(list.output, "void").find(".D...."), std::string::npos) << list.output;
  EXPECT_NE(ListedLine(list.output, CafeCp850), "") << list.output;

  ProgramResult test = Exe({"-t", "data.kiv"});
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_NE(test.output.find("All OK"), std::string::npos) << test.output;

  ProgramResult extract = Exe({"-x", "data.kiv", "-C", "out"});
  EXPECT_EQ(extract.status, 0) << extract.output << extract.errors;
  ExpectSameTree(Path("src/out"));
  std::string attributes = Attributes({"out\\data\\hidden.txt", "out\\data\\system.txt"});
  EXPECT_NE(attributes.find("A   H        Z:"), std::string::npos) << attributes;
  EXPECT_NE(attributes.find("AS           Z:"), std::string::npos) << attributes;

  // The POSIX module gives the name back in UTF-8 too.
  Put("posix/setup", ReadFile(KIVSFX_PATH) + ReadFile(Path("src/data.kiv")));
  chmod(Path("posix/setup").c_str(), 0755);
  ProgramResult posix = Posix(Path("posix/setup"), {}, "posix");
  EXPECT_EQ(posix.status, 0) << posix.output;
  ExpectSameTree(Path("posix"));
}

// The shipped module: kivpack.exe puts the kivsfx.exe beside it in front of
// the archive, and the 32-bit program extracts the tree with its attributes.
// One run under Wine's 32-bit loader, emulated here: a minute.
class ShippedKivpackExe : public KivpackExe {};

TEST_F(ShippedKivpackExe, ModuleFoundBesideItExtractsTheTree) {
  KIV_NEEDS_WINE(ShippedBuild());
  PutTree();
  Put("src/data/hidden.txt", "hidden\n", 1600000612);
  Attributes({"+h data\\hidden.txt"});
  Put("bin/kivpack.exe", ReadFile(WIN64_PACKER_PATH));
  WriteFile(Path("bin/kivsfx.exe"), ReadFile(WIN32_MODULE_PATH));
  ProgramResult pack = Exe({"--sfx", "setup.exe", "data"}, "src", Path("bin/kivpack.exe"));
  ASSERT_EQ(pack.status, 0) << pack.errors;
  EXPECT_EQ(ReadFile(Path("src/setup.exe")).substr(0, ReadFile(WIN32_MODULE_PATH).size()), ReadFile(WIN32_MODULE_PATH));

  mkdir(Path("src/out").c_str(), 0755);
  ProgramResult run = RunUnderWine(ShippedBuild(), Path("src/setup.exe"), {}, Path("src/out"), "", TestEnv());
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectSameTree(Path("src/out"));
  EXPECT_NE(Attributes({"out\\data\\hidden.txt"}).find("A   H        Z:"), std::string::npos);
}

// With the same tree, options and clock, kivpack.exe writes what POSIX
// kivpack writes for the Windows module, to the byte: names and comments in
// code page 850, DOS attributes, Windows as the host, in every volume.
TEST_F(KivpackExe, SameProgramAsPosixKivpack) {
  PutTree();
  const std::vector<std::vector<std::string>> option_sets = {
      {},
      {"--no-solid", "--level", "5"},
      {"--level", "0"},
      {"--volume-size", "64k"},
      {"--password-file", "../../password", "--comment-file", "../../comment", "--entry-comment", "data/a.txt=../../note"},
  };
  for (const std::vector<std::string>& options : option_sets) {
    std::string shown;
    for (const std::string& option : options) shown += option + " ";
    SCOPED_TRACE(shown);
    RemoveTree(Path("src/win"));
    RemoveTree(Path("src/posix"));
    mkdir(Path("src/win").c_str(), 0755);
    mkdir(Path("src/posix").c_str(), 0755);
    std::vector<std::string> args{"--sfx", "--module"};
    std::vector<std::string> tail = options;
    tail.insert(tail.end(), {"setup.exe", "../data"});
    std::vector<std::string> posix_args = args, win_args = args;
    posix_args.push_back(WIN32_MODULE_PATH);
    win_args.push_back("Z:" + std::string(WIN32_MODULE_PATH));
    posix_args.insert(posix_args.end(), tail.begin(), tail.end());
    win_args.insert(win_args.end(), tail.begin(), tail.end());
    ProgramResult posix = Posix(KIVPACK_PATH, posix_args, "src/posix");
    ASSERT_EQ(posix.status, 0) << posix.errors;
    ProgramResult win = Exe(win_args, "src/win");
    ASSERT_EQ(win.status, 0) << win.errors;
    std::vector<std::string> files = ListTree(Path("src/posix"));
    ASSERT_EQ(ListTree(Path("src/win")), files);
    if (!options.empty() && options[0] == "--volume-size") {
      EXPECT_GT(files.size(), 1u) << "no second volume";
    }
    for (const std::string& file : files)
      EXPECT_TRUE(ReadFile(Path("src/win/" + file)) == ReadFile(Path("src/posix/" + file))) << file << " differs";
  }
}

// A plain archive is made for the host that makes it: kivpack.exe's says
// Windows and carries DOS attributes, POSIX kivpack's says Unix and carries
// permission bits.  Nothing else differs (but each entry header's own CRC),
// for a tree whose names are ASCII, which both store as they are.
TEST_F(KivpackExe, PlainArchiveDiffersOnlyInTheHostsFields) {
  PutTree();
  ASSERT_EQ(Posix(KIVPACK_PATH, {"posix.kiv", "data/sub", "data/a.txt", "data/readonly.txt"}).status, 0);
  ASSERT_EQ(Exe({"win.kiv", "data/sub", "data/a.txt", "data/readonly.txt"}).status, 0);
  std::string posix = ReadFile(Path("src/posix.kiv")), win = ReadFile(Path("src/win.kiv"));
  ASSERT_EQ(win.size(), posix.size());
  std::vector<std::size_t> entries = EntryOffsets(win);
  ASSERT_EQ(entries, EntryOffsets(posix));
  ASSERT_EQ(entries.size(), 5u);
  const auto* w = reinterpret_cast<const unsigned char*>(win.data());
  const auto* p = reinterpret_cast<const unsigned char*>(posix.data());
  for (std::size_t at : entries) {
    EXPECT_EQ(w[at + HostOsAt], HostWin32);
    EXPECT_EQ(p[at + HostOsAt], HostUnix);
    std::uint32_t attributes = GetLe32(w + at + AttrAt), mode = GetLe32(p + at + AttrAt);
    // The same file in each host's terms: a folder, or a file read-only or not.
    EXPECT_EQ((attributes & AttrDirectory) != 0, (mode & 0170000) == 0040000);
    EXPECT_EQ((attributes & AttrReadOnly) != 0, (mode & 0200) == 0);
    for (std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{HostOsAt}, std::size_t{AttrAt},
                          std::size_t{AttrAt} + 1, std::size_t{AttrAt} + 2, std::size_t{AttrAt} + 3}) {
      win[at + i] = 0;
      posix[at + i] = 0;
    }
  }
  EXPECT_TRUE(win == posix) << "bytes besides the host's fields differ";
}

// What kivpack.exe cannot pack, or pack to: status 2, and no file is lost or
// left behind.
TEST_F(KivpackExe, BadInputLosesNothing) {
  PutTree();
  Put("src/old.kiv", "an earlier archive");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"a missing PATH", {"old.kiv", "data", "missing"}, "missing: "},
      {"the output is the PATH", {"data/a.txt", "data/a.txt"}, "is the output"},
      {"a folder as OUTPUT", {"data/void", "data/a.txt"}, "is a directory"},
      {"a full disk", {"Z:/dev/full", "data"}, "Z:/dev/full: "},
  };
  const std::vector<std::string> before = ListTree(Path("src"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r = Exe(c.args);
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    EXPECT_EQ(ListTree(Path("src")), before);
    EXPECT_EQ(ReadFile(Path("src/old.kiv")), "an earlier archive");
    EXPECT_EQ(ReadFile(Path("src/data/a.txt")), "alpha\n");
  }

}

// What the archive cannot hold is left out with a warning naming it, status
// 1, and the rest is packed: a file that another program holds open (never
// half of it), a name that code page 850 cannot hold, and a link back to a
// folder above it (followed, as POSIX kivpack follows links, but never into
// a loop).  An --exclude pattern takes Windows's separator too.
TEST_F(KivpackExe, LeavesOutWhatTheArchiveCannotHold) {
  PutTree();
  Put("src/data/held.txt", "busy\n");
  Put("src/data/\xE6\x97\xA5\xE6\x9C\xAC.txt", "nihon\n");
  ASSERT_EQ(symlink("..", Path("src/data/sub/up").c_str()), 0);
  ProgramResult r = RunUnderWine(Win64Build(), HOLD_OPEN_PATH,
                                 {"data\\held.txt", "Z:" + std::string(WIN64_PACKER_PATH), "--exclude",
                                  "data\\sub\\numbers.txt", "out.kiv", "data"},
                                 Path("src"), "", TestEnv());
  EXPECT_EQ(r.status, 1) << r.output << r.errors;
  for (const char* warning : {"data/held.txt: a file that another program holds open is not stored",
                              ".txt: not stored: its name has a character that code page 850",
                              "data/sub/up: a link to a folder above it (a loop) is not stored"})
    EXPECT_NE(r.errors.find(warning), std::string::npos) << warning << "\n" << r.errors;
  ProgramResult list = Exe({"-l", "out.kiv"});
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.output.find("8 entries"), std::string::npos) << list.output;
  EXPECT_EQ(list.output.find("held.txt"), std::string::npos) << list.output;
  EXPECT_EQ(list.output.find("numbers.txt"), std::string::npos) << "excluded as data\\sub\\numbers.txt\n" << list.output;
}

// kivpack.exe extracts with the Windows module's own rules: no name leaves
// the folder given, whatever its dots, drives or roots; device names and
// names beyond the longest path are refused, and the rest is extracted.
TEST_F(KivpackExe, ExtractionKeepsEveryNameInsideTheFolder) {
  const std::vector<std::string> inside = {"C:\\kivpack-probe-1.txt", "\\kivpack-probe-2.txt", "ok.txt"};
  const std::vector<std::string> refused = {"..\\kivpack-probe-3.txt", "sub\\..\\..\\kivpack-probe-4.txt",
                                            "C:..\\kivpack-probe-5.txt", "con", "NUL.txt", "aux\\d.txt",
                                            "deep\\" + std::string(250, 'a')};
  std::vector<std::string> blocks;
  for (const std::string& name : inside) blocks.push_back(EntryBlock({name, "payload"}));
  for (const std::string& name : refused) blocks.push_back(EntryBlock({name, "payload"}));
  Put("src/hostile.kiv", Archive(blocks));
  ProgramResult r = Exe({"-x", "hostile.kiv", "-C", "out/here"});
  EXPECT_EQ(r.status, 1) << r.output << r.errors;
  std::vector<std::string> made = ListTree(Path("src/out"));
  // The long name's folder is made before the name is found too long.
  std::vector<std::string> expected = {"here/", "here/deep/", "here/kivpack-probe-1.txt", "here/kivpack-probe-2.txt",
                                       "here/ok.txt"};
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, expected) << r.output;
  for (const char* said : {"Cannot create ..\\kivpack-probe-3.txt: it would leave the folder",
                           "Cannot create ..\\kivpack-probe-5.txt: it would leave the folder",
                           "Cannot create con: the system would not create it under that name"})
    EXPECT_NE(r.output.find(said), std::string::npos) << said << "\n" << r.output;
  for (const std::string& file : ListTree(dir)) EXPECT_EQ(file.find("kivpack-probe-3"), std::string::npos) << file;
  for (const std::string& file : ListTree(std::string(WINE_PREFIX_PATH) + "/drive_c"))
    EXPECT_EQ(file.find("kivpack-probe"), std::string::npos) << file;
}

// At a console (Wine gives a terminal one): the password is asked twice and
// never echoed.  Wine's console draws a blank as a move of the cursor, so
// only a prompt's last word is looked for.
TEST_F(KivpackExe, AsksThePasswordOnTheConsoleWithoutEcho) {
  PutTree();
  std::vector<std::pair<std::string, std::string>> env = WineEnv();
  for (const auto& variable : TestEnv()) env.push_back(variable);
  ProgramCall call{Win64Build().loader, {WIN64_PACKER_PATH, "--password", "secret.kiv", "data"}, Path("src"), "", env};
  call.deadline_seconds = Win64Build().deadline_seconds;
  ProgramResult r =
      RunInTerminalStartingAgain(Win64Build(), call, {{"Password:", "s3cret mot\r"}, {"again:", "s3cret mot\r"}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("s3cret"), std::string::npos) << "the password was echoed";
  Put("typed", "s3cret mot\n");
  ProgramResult test = Exe({"-t", "--password-file", "../typed", "secret.kiv"});
  EXPECT_EQ(test.status, 0) << test.output;
}

// Ctrl+C at the console while the progress line runs: the temporary file
// goes, the archive it would replace stays as it was, and the status is
// 130, as a shell reports a run that Ctrl+C stopped.  Noise at the highest
// level on one thread keeps kivpack.exe busy long enough for the key.  The
// progress line is the only text with a '%' before the key.
TEST_F(KivpackExe, CtrlCWhilePackingLeavesTheOldArchive) {
  Put("src/data/noise.bin", Noise(std::size_t{48} << 20, 11));
  Put("src/old.kiv", "an earlier archive");
  std::vector<std::pair<std::string, std::string>> env = WineEnv();
  for (const auto& variable : TestEnv()) env.push_back(variable);
  ProgramCall call{Win64Build().loader, {WIN64_PACKER_PATH, "--level", "5", "--threads", "1", "old.kiv", "data"},
                   Path("src"), "", env};
  call.deadline_seconds = Win64Build().deadline_seconds;
  ProgramResult r = RunInTerminalStartingAgain(Win64Build(), call, {{"%", "\x03"}});
  EXPECT_EQ(r.status, 130) << r.output;
  EXPECT_EQ(ReadFile(Path("src/old.kiv")), "an earlier archive");
  EXPECT_EQ(ListTree(Path("src")), (std::vector<std::string>{"data/", "data/noise.bin", "old.kiv"}));
}

// --target posix takes the POSIX module beside kivpack.exe, and the archive
// is made for it: names in UTF-8, permission bits, Unix as the host.
TEST_F(KivpackExe, TargetPosixTakesThePosixModuleBesideIt) {
  PutTree();
  Put("bin/kivpack.exe", ReadFile(WIN64_PACKER_PATH));
  Put("bin/kivsfx", ReadFile(KIVSFX_PATH));
  ProgramResult pack = Exe({"--sfx", "--target", "posix", "setup", "data"}, "src", Path("bin/kivpack.exe"));
  ASSERT_EQ(pack.status, 0) << pack.errors;
  std::string program = ReadFile(Path("src/setup"));
  ASSERT_EQ(program.substr(0, ReadFile(KIVSFX_PATH).size()), ReadFile(KIVSFX_PATH));
  std::string archive = program.substr(ReadFile(KIVSFX_PATH).size());
  for (std::size_t at : EntryOffsets(archive)) EXPECT_EQ(static_cast<unsigned char>(archive[at + HostOsAt]), HostUnix);
  EXPECT_NE(archive.find(CafeUtf8), std::string::npos);
  Put("posix/setup", program);
  chmod(Path("posix/setup").c_str(), 0755);
  ProgramResult run = Posix(Path("posix/setup"), {}, "posix");
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectSameTree(Path("posix"));
}

}  // namespace
