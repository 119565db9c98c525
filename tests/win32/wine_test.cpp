// The Windows module run under Wine on archives that the POSIX kivpack makes:
// it must show the POSIX module's console text, only in the OEM code page of
// its console, and put the same files on disk.  The Win32 backend's behaviour
// is tested on the x86_64 build under wine64, at native speed; the program
// that ships, the i686 build, has a few runs of its own under Wine's 32-bit
// loader (the Shipped tests); its headers are read in product_test.cpp.
// Standard output and input are redirected in all runs but one, so the
// console calls fail and the file calls carry the text; the last runs it at a
// terminal, which Wine turns into a console.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "archive/format.h"
#include "support/archive_builder.h"
#include "support/known_answers.h"
#include "support/process.h"
#include "support/signed_program.h"
#include "support/wav.h"
#include "win32/wine_fixture.h"
#include "win32/wine_session.h"

namespace {

std::string FromCp850(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "CP850");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "(no CP850 converter)";
  std::string out(text.size() * 3, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size(), out_left = out.size();
  char* o = out.data();
  iconv(cd, &in, &in_left, &o, &out_left);
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// The Wine path of a POSIX path: its Z: drive is the root.
std::string WindowsPath(std::string path) {
  Replace(path, "/", "\\");
  return "Z:" + path;
}

// The same console text from both modules, but for where each program lies:
// win_place (a POSIX path, which the Windows one shows in its Windows form)
// and posix_place.
void ExpectSameText(const ProgramResult& win, const std::string& win_place, const ProgramResult& posix,
                    const std::string& posix_place) {
  std::string win_text = FromCp850(win.output), posix_text = posix.output;
  Replace(win_text, WindowsPath(win_place), "<place>");
  Replace(posix_text, posix_place, "<place>");
  EXPECT_EQ(win_text, posix_text);
}

// A second of a 16-bit stereo WAV: a rising and a falling tone, with a little
// noise, so that no stretch repeats and kivpack codes it as audio deltas.
std::string StereoWav() {
  std::string samples;
  std::uint32_t noise = 12345;
  double phase[2] = {0, 0};
  for (int i = 0; i < 44100; i++) {
    noise = noise * 1103515245 + 12345;
    int wobble = static_cast<int>((noise >> 16) % 64) - 32;
    double tone[2] = {200 + 300.0 * i / 44100, 330 - 100.0 * i / 44100};
    for (int channel = 0; channel < 2; channel++) {
      phase[channel] += 2 * M_PI * tone[channel] / 44100;
      auto v = static_cast<std::int16_t>(8000 * std::sin(phase[channel]) + (channel == 0 ? wobble : -wobble));
      samples += static_cast<char>(v & 0xFF);
      samples += static_cast<char>((v >> 8) & 0xFF);
    }
  }
  return WavFile(2, 44100, 16, samples);
}

// Whether the packed data of the entry stored as name begins with an audio
// table set: the first bit of an entry's packed stream says so.
bool PackedAsAudio(const std::string& archive, const std::string& name) {
  std::size_t at = archive.find(name);
  // The name follows the fixed fields.
  if (at == std::string::npos || at < EntryHeaderSize) return false;
  std::size_t header = at - EntryHeaderSize;
  std::size_t header_size = GetLe16(reinterpret_cast<const unsigned char*>(archive.data()) + header + HeadSizeAt);
  return header + header_size < archive.size() && (archive[header + header_size] & 0x80) != 0;
}


// ---- The same archives through both modules ----

enum class Damage { None, LastEntryData, MissingVolume };

struct Case {
  const char* name;
  std::vector<std::string> options;  // kivpack's, besides --sfx and --module
  std::vector<std::string> paths;    // what is packed, from src/
  std::string input;                 // standard input of every run
  int list_status, test_status, extract_status;
  Damage damage = Damage::None;
  bool audio = false;    // the WAV is packed as audio deltas
  bool shipped = false;  // run the i686 program instead of the x86_64 one
  const char* only = nullptr;  // run this command alone: "list", "test" or "extract"
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SameAsPosix : public Wine, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    if (GetParam().shipped) build = &ShippedBuild();
    Wine::SetUp();
  }

  // The folder every archive is made of: text that packs well, a 16-bit
  // stereo WAV for the audio mode, an empty file and an empty folder.  Times
  // are even: DOS times count in steps of two seconds.
  void PutTree() {
    std::string numbers;
    for (int i = 0; i < 15000; i++) numbers += std::to_string(i * 7919 % 10007) + "\n";
    Put("src/data/a.txt", "alpha\n", 1600000000);
    Put("src/data/sub/numbers.txt", numbers, 1600000102);
    Put("src/data/sound.wav", StereoWav(), 1600000204);
    Put("src/data/empty.txt", "", 1600000306);
    mkdir(Path("src/data/void").c_str(), 0755);
    Put("password", "mot de passe\n");
    Put("comment", "Bienvenue.\nDeux lignes de commentaire.\n");
    Put("note", "Une note");
  }

  // kivpack makes win/setup.exe (and its volumes) with the Windows module;
  // posix/ gets the same archive behind the POSIX module.
  void Pack() {
    const Case& c = GetParam();
    mkdir(Path("win").c_str(), 0755);
    mkdir(Path("posix").c_str(), 0755);
    std::vector<std::string> args{"--sfx", "--module", build->module};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(Path("win/setup.exe"));
    args.insert(args.end(), c.paths.begin(), c.paths.end());
    ProgramResult r = RunProgram({KIVPACK_PATH, args, Path("src"), "", {}});
    ASSERT_EQ(r.status, 0) << r.errors;

    if (c.audio) {
      // The cipher hides the packed stream, and volumes may put the entry's
      // start in a later file; neither changes the stream, so the same
      // options without them show how the WAV is packed.
      std::vector<std::string> plain{"--sfx", "--module", build->module};
      for (std::size_t i = 0; i < c.options.size(); i++) {
        if (c.options[i] == "--password-file" || c.options[i] == "--volume-size")
          i++;
        else
          plain.push_back(c.options[i]);
      }
      plain.push_back(Path("plain.exe"));
      plain.insert(plain.end(), c.paths.begin(), c.paths.end());
      ASSERT_EQ(RunProgram({KIVPACK_PATH, plain, Path("src"), "", {}}).status, 0);
      ASSERT_TRUE(PackedAsAudio(ReadFile(Path("plain.exe")), "data/sound.wav"))
          << "kivpack no longer packs the WAV as audio";
    }
    std::string program = ReadFile(Path("win/setup.exe"));
    if (c.damage == Damage::LastEntryData) {
      program[program.size() - 300] ^= 0x55;
      WriteFile(Path("win/setup.exe"), program);
    }
    if (c.damage == Damage::MissingVolume) {
      ASSERT_EQ(unlink(Path("win/setup.k01").c_str()), 0);
    }
    std::size_t module_size = ReadFile(build->module).size();
    WriteFile(Path("posix/setup.exe"), ReadFile(KIVSFX_PATH) + program.substr(module_size));
    chmod(Path("posix/setup.exe").c_str(), 0755);
    for (const std::string& volume : ListTree(Path("win")))
      if (volume != "setup.exe") WriteFile(Path("posix/" + volume), ReadFile(Path("win/" + volume)));
  }

  // What extraction must give: the packed paths of src/ and the folders on
  // the way to them.
  std::vector<std::string> PackedTree() const {
    std::vector<std::string> tree;
    for (const std::string& rel : ListTree(Path("src"))) {
      bool packed = false;
      for (const std::string& p : GetParam().paths)
        packed |= rel.rfind(p, 0) == 0 || p.rfind(rel, 0) == 0;
      if (packed) tree.push_back(rel);
    }
    return tree;
  }

  // Every file below out equals the one below src, down to its time.
  void ExpectPackedTree(const std::string& out) const {
    std::vector<std::string> want = PackedTree();
    ASSERT_EQ(ListTree(Path(out)), want);
    for (const std::string& rel : want) {
      if (rel.back() == '/') continue;
      EXPECT_EQ(ReadFile(Path(out + "/" + rel)), ReadFile(Path("src/" + rel))) << rel;
      struct stat made, source;
      ASSERT_EQ(stat(Path(out + "/" + rel).c_str(), &made), 0);
      ASSERT_EQ(stat(Path("src/" + rel).c_str(), &source), 0);
      EXPECT_EQ(made.st_mtime, source.st_mtime) << rel;
    }
  }
};

TEST_P(SameAsPosix, ListTestAndExtract) {
  const Case& c = GetParam();
  PutTree();
  ASSERT_NO_FATAL_FAILURE(Pack());

  struct Command {
    const char* label;
    std::vector<std::string> args;
    int status;
  } commands[] = {{"list", {"-v"}, c.list_status}, {"test", {"-t"}, c.test_status}, {"extract", {}, c.extract_status}};
  for (const Command& command : commands) {
    if (c.only != nullptr && std::string(c.only) != command.label) continue;
    SCOPED_TRACE(command.label);
    std::string out_win = std::string("out-win-") + command.label;
    std::string out_posix = std::string("out-posix-") + command.label;
    ProgramResult win = RunWindows(Path("win/setup.exe"), command.args, out_win, c.input);
    ProgramResult posix = RunPosix(Path("posix/setup.exe"), command.args, out_posix, c.input);
    std::string win_text = FromCp850(win.output);
    EXPECT_EQ(win.status, command.status) << win_text << win.errors;
    EXPECT_EQ(posix.status, command.status) << posix.output;
    ExpectSameText(win, Path("win/"), posix, Path("posix/"));
    EXPECT_EQ(ListTree(Path(out_win)), ListTree(Path(out_posix)));
    if (!command.args.empty()) {
      EXPECT_TRUE(ListTree(Path(out_win)).empty());
    } else if (command.status == 0) {
      ExpectPackedTree(out_win);
    }
  }
}

const std::vector<std::string> data{"data"};

// Most of the module's paths in one archive: solid, encrypted, over three
// volumes, with an archive comment and an entry's, and the WAV packed as
// audio deltas.  The comment's pager takes the first line of input, the
// password the second.
Case EveryPathAtOnce(bool shipped) {
  return Case{"EveryPathAtOnce",
              {"--solid", "--level", "5", "--password-file", "../password", "--volume-size", "64k", "--comment-file",
               "../comment", "--entry-comment", "data/a.txt=../note"},
              data, "\nmot de passe\n", 0, 0, 0, Damage::None, true, shipped};
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    Archives, SameAsPosix,
    ::testing::Values(
        Case{"Stored", {"--level", "0"}, data, "", 0, 0, 0},
        Case{"Packed", {"--no-solid", "--level", "3"}, data, "", 0, 0, 0},
        Case{"Solid", {"--level", "5", "--solid"}, data, "", 0, 0, 0},
        Case{"Audio", {"--no-solid", "--level", "3"}, {"data/sound.wav"}, "", 0, 0, 0, Damage::None, true},
        Case{"Encrypted", {"--password-file", "../password"}, data, "mot de passe\n", 0, 0, 0},
        Case{"EncryptedWrongPassword", {"--password-file", "../password"}, data, "autre chose\n", 0, 3, 3},
        Case{"EncryptedNoPassword", {"--password-file", "../password"}, data, "", 0, 255, 255},
        Case{"Volumes", {"--level", "0", "--volume-size", "80k"}, data, "", 0, 0, 0},
        Case{"VolumeMissing", {"--level", "0", "--volume-size", "80k"}, data, "", 0, 2, 2, Damage::MissingVolume},
        Case{"Comments", {"--comment-file", "../comment", "--entry-comment", "data/a.txt=../note"}, data, "\n\n\n",
             0, 0, 0},
        Case{"DamagedPackedData", {"--no-solid", "--level", "3"}, data, "", 0, 3, 3, Damage::LastEntryData},
        EveryPathAtOnce(false)),
    CaseName);

// The program that ships takes the case with the most paths, with as few runs
// as its emulated start allows: each command a test of its own, so that CTest
// spreads the slow runs over both cores.
Case ShippedEveryPathAtOnce(const char* name, const char* command) {
  Case c = EveryPathAtOnce(true);
  c.name = name;
  c.only = command;
  return c;
}

INSTANTIATE_TEST_SUITE_P(Shipped, SameAsPosix,
                         ::testing::Values(ShippedEveryPathAtOnce("EveryPathAtOnceListed", "list"),
                                           ShippedEveryPathAtOnce("EveryPathAtOnceTested", "test"),
                                           ShippedEveryPathAtOnce("EveryPathAtOnceExtracted", "extract")),
                         CaseName);

// ---- Hand-made archives: damage that no packer writes ----

TEST_F(Wine, DamagedArchivesAsPosix) {
  BuiltEntry bad{"bad.txt", "damaged"};
  bad.file_crc = 0x12345678;
  std::string crc_failure = Archive({EntryBlock(bad), EntryBlock({"good.txt", "good"})});
  std::string broken_main = Archive({EntryBlock({"a.txt", "a"})});
  broken_main[MarkerBytes().size() + MainReserved32At] ^= 0x40;
  std::string broken_entry = EntryBlock({"bad.txt", "b"});
  broken_entry[EntryHeaderSize] ^= 0x20;  // "Bad.txt": the name no longer matches the checksum
  struct {
    const char* name;
    std::string archive;
    std::vector<std::string> args;
    int status;
    std::string shown;  // in code page 850
    std::vector<std::string> extracted;
  } cases[] = {
      {"stored entry failing its CRC", crc_failure, {}, 3, "\nbad.txt              - Le CRC a \x82" "chou\x82", {"good.txt"}},
      {"the same, tested", crc_failure, {"-t"}, 3, "\nNombre total d'erreurs: 1\n", {}},
      {"broken main header", broken_main, {"-t"}, 3, "\n\nHeader de l'archive cass\x82", {}},
      {"broken file header", Archive({broken_entry, EntryBlock({"good.txt", "g"})}), {"-v"}, 0,
       "\nBad.txt - Header du fichier cass\x82\n", {}},
      {"no archive at all", "", {"-v"}, 2, "\nERREUR: Mauvaise archive ", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = "case" + std::to_string(n++);
    mkdir(Path(folder).c_str(), 0755);
    WriteFile(Path(folder + "/setup.exe"), ReadFile(build->module) + c.archive);
    WriteFile(Path(folder + "/setup"), SfxOf(c.archive));
    chmod(Path(folder + "/setup").c_str(), 0755);
    ProgramResult win = RunWindows(Path(folder + "/setup.exe"), c.args, folder + "/out-win");
    ProgramResult posix = RunPosix(Path(folder + "/setup"), c.args, folder + "/out-posix");
    EXPECT_EQ(win.status, c.status) << FromCp850(win.output);
    EXPECT_NE(win.output.find(c.shown), std::string::npos) << FromCp850(win.output);
    ExpectSameText(win, Path(folder + "/setup.exe"), posix, Path(folder + "/setup"));
    EXPECT_EQ(win.status, posix.status);
    EXPECT_EQ(ListTree(Path(folder + "/out-win")), c.extracted);
  }
}

// ---- Known answers ----

// The cases of the known answers under Wine: the program is setup.exe, its
// Windows path stands for @@DIR@@/setup (and the volumes' for theirs), and the
// console text is in code page 850.  CTest runs one case a test.
TEST_F(Wine, KnownAnswers) {
  std::vector<std::string> cases = KnownAnswerCasesToRun();
  ASSERT_FALSE(cases.empty()) << KnownAnswersMissing();
  KnownAnswerHost host;
  host.module_path = build->module;
  host.program_name = "setup.exe";
  host.launcher = {build->loader};
  host.run = [build = build](const ProgramCall& call) { return RunStartingAgain(*build, call); };
  host.deadline_seconds = build->deadline_seconds;
  host.env = WineEnv();
  host.expected_text = [](const std::string& text, const std::string& program_folder) {
    std::string out = text;
    Replace(out, "@@DIR@@/setup.k", WindowsPath(program_folder + "/setup.k"));
    Replace(out, "@@DIR@@/setup", WindowsPath(program_folder + "/setup.exe"));
    return out;
  };
  host.console_text = FromCp850;
  for (const std::string& name : cases) CheckKnownAnswerCase(name, host);
}

// ---- The console ----

// The help, with its line breaks and its accented letter as code page 850
// has it (0x82 for e acute, where the ANSI code page has 0xE9): the
// catalogue's texts pass from the string table through both conversions, and
// reach a redirected output whole.
const char* const HelpInCp850 =
    "\nArchive SFX KIV"
    "\n\n<Commandes>"
    "\n  -e      Extraire depuis l'archive (par d\x82" "faut)"
    "\n  -t      Tester les fichiers de l'archive"
    "\n  -v      Lister le contenu de l'archive"
    "\n";

TEST_F(Wine, HelpInTheConsoleCodePage) {
  for (const char* help : {"-?", "/?"}) {
    ProgramResult r = RunWindows(build->module, {help}, "out");
    EXPECT_EQ(r.status, 7) << help;
    EXPECT_EQ(r.output, HelpInCp850) << help;
  }
}

// Answers come from a standard input that is not a console; the key is
// upper-cased through the code-page calls, and a read-only file is made
// writable before it is replaced.
TEST_F(Wine, OverwriteQuestionAnsweredFromStandardInput) {
  std::string archive = Archive({EntryBlock({"a.txt", "new"})});
  struct {
    const char* answer;
    std::string content;
    int status;
  } cases[] = {{"o\n", "new", 0}, {"N\n", "old", 1}, {"", "old", 1}, {"q\n", "old", 255}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::string folder = "case" + std::to_string(n++);
    mkdir(Path(folder).c_str(), 0755);
    WriteFile(Path(folder + "/setup.exe"), ReadFile(build->module) + archive);
    WriteFile(Path(folder + "/setup"), SfxOf(archive));
    chmod(Path(folder + "/setup").c_str(), 0755);
    for (const char* out : {"/out-win", "/out-posix"}) {
      Put(folder + out + "/a.txt", "old");
      chmod(Path(folder + out + "/a.txt").c_str(), 0444);
    }
    ProgramResult win = RunWindows(Path(folder + "/setup.exe"), {}, folder + "/out-win", c.answer);
    ProgramResult posix = RunPosix(Path(folder + "/setup"), {}, folder + "/out-posix", c.answer);
    EXPECT_EQ(win.status, c.status) << FromCp850(win.output);
    EXPECT_EQ(ReadFile(Path(folder + "/out-win/a.txt")), c.content);
    EXPECT_NE(win.output.find("\n\na.txt existe d\x82j\x85. Ecrire dessus ?  Oui/Non/Tous/Renommer/Quitter "),
              std::string::npos)
        << FromCp850(win.output);
    ExpectSameText(win, Path(folder + "/setup.exe"), posix, Path(folder + "/setup"));
    EXPECT_EQ(win.status, posix.status);
  }
}

// Names that Windows would take out of the folder, or turn into a device, an
// alternate stream or another name: nothing appears outside the working folder
// (under Wine, nothing in the prefix's C: drive).
TEST_F(Wine, NamesNeverLeaveTheFolder) {
  const std::string drive_c = std::string(WINE_PREFIX_PATH) + "/drive_c";
  const std::vector<std::string> inside = {"C:C:\\kivsfx-probe-1.txt", "\\C:\\kivsfx-probe-2.txt",
                                           "/C:/kivsfx-probe-3.txt", "C:\\\\C:\\kivsfx-probe-4.txt", "ok.txt"};
  const std::vector<std::string> refused = {"con",           "NUL.txt",         "Com1.log",        "lpt9 .txt",
                                            "a\\...\\b.txt", ". .\\c.txt",      "ads.txt:stream",  "x\\C:\\y.txt",
                                            "aux\\d.txt",     "C:..\\kivsfx-probe-5.txt"};
  std::vector<std::string> blocks;
  for (const std::string& name : inside) blocks.push_back(EntryBlock({name, "payload"}));
  for (const std::string& name : refused) blocks.push_back(EntryBlock({name, "payload"}));
  WriteFile(Path("setup.exe"), ReadFile(build->module) + Archive(blocks));
  ProgramResult r = RunWindows(Path("setup.exe"), {}, "out");
  std::string text = FromCp850(r.output);
  EXPECT_EQ(r.status, 1) << text;
  for (const std::string& name : refused)
    EXPECT_NE(text.find("\nImpossible de cr\xC3\xA9" "er "), std::string::npos) << name << text;
  EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"kivsfx-probe-1.txt", "kivsfx-probe-2.txt",
                                                             "kivsfx-probe-3.txt", "kivsfx-probe-4.txt", "ok.txt"}))
      << text;
  for (const std::string& probe : ListTree(drive_c))
    EXPECT_EQ(probe.find("kivsfx-probe"), std::string::npos) << probe;
  EXPECT_FALSE(Exists(drive_c + "/y.txt"));
  EXPECT_FALSE(Exists(drive_c + "/d.txt"));
}

// A name whose full path passes the 260 characters of the system's ANSI
// calls: one clear line for that entry, and the others extracted.
TEST_F(Wine, NameBeyondTheLongestPath) {
  const std::string folder(150, 'd'), file = std::string(100, 'f') + ".txt";
  const std::string name = folder + "\\" + file;
  WriteFile(Path("setup.exe"), ReadFile(build->module) + Archive({EntryBlock({"a.txt", "first"}),
                                                                      EntryBlock({name, "too long"}),
                                                                      EntryBlock({"z.txt", "last"})}));
  ProgramResult r = RunWindows(Path("setup.exe"), {}, "out");
  std::string text = FromCp850(r.output);
  ASSERT_GT(WindowsPath(Path("out\\" + name)).size(), 260u);
  EXPECT_EQ(r.status, 1) << text;
  const std::string refused = "\nImpossible de cr\xC3\xA9" "er " + name;
  EXPECT_NE(text.find(refused), std::string::npos) << text;
  EXPECT_EQ(text.find("Impossible", text.find(refused) + refused.size()), std::string::npos) << text;
  EXPECT_EQ(text.find(file + " Ok"), std::string::npos) << text;
  EXPECT_NE(text.find("\nNombre total d'erreurs: 1"), std::string::npos) << text;
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "first");
  EXPECT_EQ(ReadFile(Path("out/z.txt")), "last");
  EXPECT_FALSE(Exists(Path("out/" + folder + "/" + file)));
}

// No link on the way to an entry is followed: a link to a folder outside,
// planted in the extraction folder (Wine shows it as a reparse point, as
// Windows shows a symbolic link or a junction), at a folder entry's name or
// deeper, leads nothing out of it.  The entry cannot be made, counts as an
// error, and the link and what it points to stay as they were.
TEST_F(Wine, NothingWrittenThroughAFolderLinkOnTheWay) {
  Put("src/data/lnk/payload", "p");
  Put("src/data/lnk/sub/deep", "d");
  Put("src/data/lnkd/inner", "i");
  Put("src/data/ok.txt", "ok");
  Put("outside/kept", "user data");
  mkdir(Path("win").c_str(), 0755);
  ProgramResult pack = RunProgram(
      {KIVPACK_PATH, {"--sfx", "--module", build->module, Path("win/setup.exe"), "data"}, Path("src"), "", {}});
  ASSERT_EQ(pack.status, 0) << pack.errors;
  Put("out/data/placeholder", "");
  for (const char* link : {"out/data/lnk", "out/data/lnkd"})
    ASSERT_EQ(symlink(Path("outside").c_str(), Path(link).c_str()), 0) << link;
  ProgramResult r = RunWindows(Path("win/setup.exe"), {}, "out");
  std::string text = FromCp850(r.output);
  EXPECT_EQ(r.status, 1) << text;
  EXPECT_EQ(ListTree(Path("outside")), std::vector<std::string>{"kept"}) << text;
  EXPECT_EQ(ReadFile(Path("outside/kept")), "user data");
  EXPECT_EQ(ReadFile(Path("out/data/ok.txt")), "ok");
  for (const char* name : {"data\\lnk\\payload", "data\\lnk\\sub\\deep", "data\\lnkd\\inner"})
    EXPECT_NE(text.find(std::string("\nImpossible de cr\xC3\xA9" "er ") + name), std::string::npos) << name << text;
}

// An entry that fails its check leaves the file it would have replaced as it
// was, read-only attribute and all.
TEST_F(Wine, FailedEntryKeepsTheFileItWouldReplace) {
  BuiltEntry bad{"a.txt", "new data"};
  bad.file_crc = 0x12345678;
  WriteFile(Path("setup.exe"), ReadFile(build->module) + Archive({EntryBlock(bad)}));
  Put("out/a.txt", "old");
  chmod(Path("out/a.txt").c_str(), 0444);
  ProgramResult r = RunWindows(Path("setup.exe"), {}, "out", "o\n");
  EXPECT_EQ(r.status, 3) << FromCp850(r.output);
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "old");
  EXPECT_EQ(ListTree(Path("out")), std::vector<std::string>{"a.txt"});
}

// At a console (Wine gives a terminal one): the console calls carry the text
// both ways, the password line is read without echo, and the answers of the
// overwrite and reuse questions with it.  Wine's console draws each write
// apart, with control sequences between them, so only the text of one write
// is looked for.
TEST_F(Wine, ConsoleReadsHiddenAndEchoedLines) {
  Put("src/data/a.txt", "new");
  Put("src/data/b.txt", "bee");
  Put("password", "s3cret mot\n");
  mkdir(Path("win").c_str(), 0755);
  ProgramResult pack = RunProgram({KIVPACK_PATH,
                                   {"--sfx", "--module", build->module, "--level", "0", "--password-file",
                                    "../password", Path("win/setup.exe"), "data"},
                                   Path("src"), "", {}});
  ASSERT_EQ(pack.status, 0) << pack.errors;
  Put("out/data/a.txt", "old");
  ProgramCall call{build->loader, {Path("win/setup.exe")}, Path("out"), "", WineEnv()};
  call.deadline_seconds = build->deadline_seconds;
  call.step_seconds = build->deadline_seconds / 2;
  ProgramResult r = RunInTerminalStartingAgain(*build, call,
                                                {{"pour a.txt:", "s3cret mot\r"},
                                                 {"/Quitter", "o\r"},
                                                 {"utiliser le mot de passe courant ?", "o\r"}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("Tout est OK"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("s3cret"), std::string::npos) << "the password was echoed";
  EXPECT_EQ(ReadFile(Path("out/data/a.txt")), "new");
  EXPECT_EQ(ReadFile(Path("out/data/b.txt")), "bee");
}

// Ctrl+C while a file is written, as a console control event: the temporary
// file goes, the file it would replace stays, and the status is 255.  A large
// entry of zeros keeps the program writing long enough for the key to arrive.
TEST_F(Wine, CtrlCInTheMiddleOfAFile) {
  Put("src/data/big.bin", std::string(std::size_t{1} << 30, '\0'));
  mkdir(Path("win").c_str(), 0755);
  ProgramResult pack = RunProgram({KIVPACK_PATH,
                                   {"--sfx", "--module", build->module, "--level", "1", Path("win/setup.exe"), "data"},
                                   Path("src"), "", {}, 600});
  ASSERT_EQ(pack.status, 0) << pack.errors;
  unlink(Path("src/data/big.bin").c_str());
  Put("out/data/big.bin", "old");
  ProgramCall call{build->loader, {Path("win/setup.exe")}, Path("out"), "", WineEnv()};
  call.deadline_seconds = build->deadline_seconds;
  call.step_seconds = build->deadline_seconds / 2;
  ProgramResult r = RunInTerminalStartingAgain(*build, call, {{"/Quitter", "o\r"}, {"big.bin", "\x03"}});
  EXPECT_EQ(r.status, 255) << r.output;
  EXPECT_EQ(r.output.find(" Ok"), std::string::npos) << "the file was done before the key came";
  EXPECT_EQ(ReadFile(Path("out/data/big.bin")), "old");
  EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"data/", "data/big.bin"}));
}

// ---- Signed programs ----

// Where a PE program's header records its certificate table: the security
// directory's file offset and size, as two 32-bit words.  The data
// directories follow 96 bytes of the optional header in a 32-bit program
// (PE32, magic 0x10B), 112 in a 64-bit one (PE32+).
std::size_t SecurityDirectoryAt(const std::string& program) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(program.data());
  const std::size_t optional = GetLe32(bytes + 0x3C) + 24;
  return optional + (GetLe16(bytes + optional) == 0x10B ? 96 : 112) + 4 * 8;
}

// A vendor signs setup.exe after packing it; the signature's certificate table
// goes after the archive, and the signature does not cover it.
class SignedProgram : public Wine {
 protected:
  void SetUp() override {
    Wine::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    KIV_NEEDS_TOOL(Exists(OSSLSIGNCODE_PATH) && Exists(OPENSSL_PATH), "needs osslsigncode and openssl");
  }

  // Packs data/ into win/unsigned.exe and signs it into win/<name> with a
  // throwaway certificate; posix/setup gets the same archive.
  void PackAndSign(const std::string& name) {
    Put("src/data/a.txt", "alpha\n");
    Put("src/data/sub/b.txt", std::string(3000, 'b'));
    for (const char* folder : {"win", "posix", "key"}) mkdir(Path(folder).c_str(), 0755);
    ProgramResult r = RunProgram({KIVPACK_PATH,
                                  {"--sfx", "--module", build->module, Path("win/unsigned.exe"), "data"},
                                  Path("src"), "", {}});
    ASSERT_EQ(r.status, 0) << r.errors;
    ASSERT_EQ(SignWithThrowawayCertificate(OPENSSL_PATH, OSSLSIGNCODE_PATH, Path("key"), Path("win/unsigned.exe"),
                                           Path("win/" + name)),
              "");
    const std::string archive = ReadFile(Path("win/unsigned.exe")).substr(ReadFile(build->module).size());
    WriteFile(Path("posix/setup"), ReadFile(KIVSFX_PATH) + archive);
    chmod(Path("posix/setup").c_str(), 0755);
  }

  // The same text from both modules, but for the program's path.
  void ExpectSameAsPosix(const ProgramResult& win, const std::string& name, const std::vector<std::string>& args) {
    ExpectSameText(win, Path("win/" + name), RunPosix(Path("posix/setup"), args, "out-posix"), Path("posix/setup"));
  }
};

TEST_F(SignedProgram, ListsTestsAndExtractsAsUnsigned) {
  ASSERT_NO_FATAL_FAILURE(PackAndSign("setup.exe"));
  ProgramResult verify =
      RunProgram({OSSLSIGNCODE_PATH, {"verify", "-CAfile", Path("key/cert.pem"), "-in", Path("win/setup.exe")}, "", "", {}});
  EXPECT_EQ(verify.status, 0) << verify.output << verify.errors;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-v"}, {"-t"}, {}}) {
    SCOPED_TRACE(args.empty() ? "extract" : args[0]);
    ProgramResult win = RunWindows(Path("win/setup.exe"), args, "out");
    EXPECT_EQ(win.status, 0) << FromCp850(win.output);
    ExpectSameAsPosix(win, "setup.exe", args);
  }
  EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"data/", "data/a.txt", "data/sub/", "data/sub/b.txt"}));
  EXPECT_EQ(ReadFile(Path("out/data/sub/b.txt")), std::string(3000, 'b'));
}

// Anyone can put a valid entry block at the start of the certificate table,
// right where the archive's blocks end, without breaking the signature: it is
// never listed or extracted.
TEST_F(SignedProgram, NothingIsTakenFromTheCertificateTable) {
  ASSERT_NO_FATAL_FAILURE(PackAndSign("signed.exe"));
  const std::string signed_program = ReadFile(Path("win/signed.exe"));
  const std::size_t archive_end = ReadFile(Path("win/unsigned.exe")).size();
  const std::size_t directory = SecurityDirectoryAt(signed_program);
  const auto* header = reinterpret_cast<const unsigned char*>(signed_program.data()) + directory;
  const std::uint32_t table = GetLe32(header), table_size = GetLe32(header + 4);
  ASSERT_GE(table, archive_end);
  ASSERT_EQ(table + table_size, signed_program.size());
  // The signer's padding goes, so that the table begins where the blocks end.
  const std::string planted = EntryBlock({"planted.txt", "not from the vendor"});
  std::string program = signed_program.substr(0, archive_end) + planted + signed_program.substr(table);
  std::string words(8, '\0');
  PutLe32(reinterpret_cast<unsigned char*>(words.data()), static_cast<std::uint32_t>(archive_end));
  PutLe32(reinterpret_cast<unsigned char*>(words.data()) + 4, table_size + static_cast<std::uint32_t>(planted.size()));
  program.replace(directory, 8, words);
  WriteFile(Path("win/tampered.exe"), program);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-v"}, {}}) {
    SCOPED_TRACE(args.empty() ? "extract" : args[0]);
    ProgramResult win = RunWindows(Path("win/tampered.exe"), args, "out");
    EXPECT_EQ(win.status, 0) << FromCp850(win.output);
    EXPECT_EQ(win.output.find("planted.txt"), std::string::npos) << FromCp850(win.output);
    ExpectSameAsPosix(win, "tampered.exe", args);
  }
  EXPECT_FALSE(Exists(Path("out/planted.txt")));
}

// ---- The program that ships, run ----

// The i686 build as users run it, under Wine's 32-bit loader: where the
// machine runs no 32-bit x86 code, qemu-i386 runs the loader and a run takes
// a minute, so it has five runs in all.  Shipped/SameAsPosix lists, tests
// and extracts the archive with the most paths, a run each; these two take
// the help and a signed program, whose certificate table the 32-bit header
// places.
class Shipped : public Wine {
 protected:
  void SetUp() override {
    build = &ShippedBuild();
    Wine::SetUp();
  }
};

TEST_F(Shipped, HelpInTheConsoleCodePage) {
  ProgramResult r = RunWindows(build->module, {"-?"}, "out");
  EXPECT_EQ(r.status, 7) << r.errors;
  EXPECT_EQ(r.output, HelpInCp850);
}

class ShippedSigned : public SignedProgram {
 protected:
  void SetUp() override {
    build = &ShippedBuild();
    SignedProgram::SetUp();
  }
};

TEST_F(ShippedSigned, ExtractsAsUnsigned) {
  ASSERT_NO_FATAL_FAILURE(PackAndSign("setup.exe"));
  ProgramResult win = RunWindows(Path("win/setup.exe"), {}, "out");
  EXPECT_EQ(win.status, 0) << FromCp850(win.output) << win.errors;
  ExpectSameAsPosix(win, "setup.exe", {});
  EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"data/", "data/a.txt", "data/sub/", "data/sub/b.txt"}));
  EXPECT_EQ(ReadFile(Path("out/data/sub/b.txt")), std::string(3000, 'b'));
}

}  // namespace
