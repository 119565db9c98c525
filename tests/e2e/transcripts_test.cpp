// The main transcripts of the module, pinned by files: listings, tests and
// extractions as they reach the console, compared byte for byte with
// tests/e2e/expected/NAME.txt, where the scratch folder reads @@DIR@@.
// scripts/refresh-transcripts.sh rewrites those files, on purpose only
// (KIV_REFRESH_TRANSCRIPTS=1 makes these tests write instead of compare).
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>

#include "archive/format.h"
#include "e2e_common.h"

namespace {

const std::vector<std::pair<std::string, std::string>> fixed_place = {{"LC_ALL", "C.UTF-8"}, {"TZ", "UTC"}};

class Transcripts : public E2e {
 protected:
  // Runs program from out/, in UTF-8 and universal time, checks its status and
  // its console text against the named transcript.
  void ExpectTranscript(const std::string& name, const std::string& program, const std::vector<std::string>& args,
                        int status, const std::string& input = "") {
    SCOPED_TRACE(name);
    ProgramResult r = RunProgram({program, args, Path("out"), input, fixed_place});
    EXPECT_EQ(r.status, status) << r.output;
    std::string text = r.output;
    for (std::size_t at = 0; (at = text.find(dir, at)) != std::string::npos;) text.replace(at, dir.size(), "@@DIR@@");
    const std::string file = std::string(E2E_EXPECTED_DIR) + "/" + name + ".txt";
    if (std::getenv("KIV_REFRESH_TRANSCRIPTS") != nullptr) {
      WriteFile(file, text);
      return;
    }
    ASSERT_TRUE(Exists(file)) << file << " is missing: scripts/refresh-transcripts.sh writes it";
    EXPECT_EQ(text, ReadFile(file));
  }

  void SetUp() override {
    E2e::SetUp();
    mkdir(Path("out").c_str(), 0755);
  }

  // Gives a folder of the tree its mode and time (files get theirs from Put).
  void Folder(const std::string& rel, mode_t mode, time_t when) const {
    chmod(Path(rel).c_str(), mode);
    struct utimbuf t = {when, when};
    utime(Path(rel).c_str(), &t);
  }
};

TEST_F(Transcripts, PackedTree) {
  const time_t when = 1700000000;
  std::string text;
  for (int i = 0; i < 400; i++) text += "ligne " + std::to_string(i * 37 % 101) + " du texte\n";
  Put("data/a.txt", "alpha\n", when);
  Put("data/sub/b.bin", std::string(1000, 'b'), when + 60);
  Put("data/sub/texte.txt", text, when + 120);
  Put("data/empty.txt", "", when + 180);
  chmod(Path("data/a.txt").c_str(), 0640);
  chmod(Path("data/sub/b.bin").c_str(), 04755);
  Folder("data/sub", 0755, when);
  Folder("data", 0750, when);
  Pack({"--sfx", "--level", "3", "--no-solid", "setup", "data"}, "", fixed_place);
  ExpectTranscript("packed_list", Path("setup"), {"-v"}, 0);
  ExpectTranscript("packed_test", Path("setup"), {"-t"}, 0);
  ExpectTranscript("packed_extract", Path("setup"), {}, 0);
}

TEST_F(Transcripts, AttributeColumnsByHost) {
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
  BuiltEntry secret{"secret", "x"};
  secret.flags = 0x04;
  std::string setup = PutProgram(
      "setup", SfxOf(Archive({EntryBlock(dos), EntryBlock(dir), EntryBlock(mac), EntryBlock(beos), EntryBlock(other),
                              EntryBlock(old), EntryBlock(secret)})));
  ExpectTranscript("hosts_list", setup, {"-v"}, 0);
}

TEST_F(Transcripts, ProblemsOfEntries) {
  BuiltEntry bad{"bad.txt", "damaged"};
  bad.file_crc = 0x12345678;
  BuiltEntry old{"old.txt", "x"};
  old.unp_ver = 15;
  std::string broken = EntryBlock({"broken.txt", "b"});
  broken[EntryHeaderSize] ^= 0x20;  // "Broken.txt": the name no longer matches the checksum
  std::string setup = PutProgram(
      "setup", SfxOf(Archive({EntryBlock({"good.txt", "good"}), EntryBlock(bad), EntryBlock(old),
                              EntryBlock({"..\\up.txt", "up"}), broken, EntryBlock({"taken", "file"}),
                              EntryBlock({"last.txt", "last"})})));
  ExpectTranscript("problems_list", setup, {"-v"}, 0);
  ExpectTranscript("problems_test", setup, {"-t"}, 1);
  // A folder has the name of an entry: after "Oui" the entry is refused at
  // once, before any Ok, and the folder stays as it was.
  mkdir(Path("out/taken").c_str(), 0755);
  ExpectTranscript("problems_extract", setup, {}, 1, "o\n");
  EXPECT_EQ(ListTree(Path("out")),
            (std::vector<std::string>{"Broken.txt", "good.txt", "last.txt", "taken/"}));
}

TEST_F(Transcripts, EncryptedVolumes) {
  // Volumes as large as the module and 30,000 bytes, whatever the build makes
  // of the module's size.
  Put("data/head.txt", "en t\xC3\xAAte\n");
  Put("data/big.bin", Noise(70000, 3));
  Put("data/tail.txt", "fin\n");
  Put("pass", "mot de passe\n");
  Folder("data", 0755, 1700000000);
  Pack({"--sfx", "--level", "0", "--password-file", "pass", "--volume-size",
        std::to_string(ModuleBytes().size() + 30000), "setup", "data"},
       "", fixed_place);
  ExpectTranscript("volumes_list", Path("setup"), {"-v"}, 0);
  ExpectTranscript("volumes_extract", Path("setup"), {}, 0, "mot de passe\no\nt\n");
}

}  // namespace
