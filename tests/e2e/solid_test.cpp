// Solid archives: every entry is decoded, also those that are not written, so
// that the entries after them find the decoder state they expect.
#include "archive/format.h"
#include "e2e_common.h"

namespace {

// Each test damages nothing in the packed stream but keeps one entry from being written, through a
// patched version byte or an "n" at the overwrite question, and then compares a later file with
// its source. The last test instead sends many tiny files through one solid archive and compares
// whole trees.
class Solid : public E2e {
 protected:
  void MakeSolid() {
    // The texts differ only in the file number at the end of each line, so a later file can be
    // packed as references back into an earlier one.
    for (int i = 0; i < 4; i++) {
      std::string text;
      for (int k = 0; k < 400; k++) text += "ligne " + std::to_string(k % 37) + " du fichier " + std::to_string(i) + "\n";
      Put("data/f" + std::to_string(i) + ".txt", text);
    }
    Pack({"--sfx", "--solid", "setup", "data"});
  }
};

TEST_F(Solid, EntryOfAnotherVersionIsStillDecoded) {
  MakeSolid();
  std::string program = ReadFile(Path("setup"));
  std::vector<std::size_t> entries = EntryOffsets(program);
  ASSERT_EQ(entries.size(), 5u);  // the folder and four files
  // Entry 0 is the folder data, which puts f1.txt at entry 2.
  program[entries[2] + UnpVerAt] = 15;  // f1.txt now needs version 1.5
  // The version byte is part of the entry header, so without a new checksum the run could fail on
  // the header instead of on the version.
  FixEntryCrc(program, entries[2]);
  PutProgram("setup", program);
  ProgramResult r = Run(Path("setup"), {}, "out");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("\nM\xC3\xA9thode inconnue dans data\\f1.txt\nOmettre     data\\f1.txt"), std::string::npos)
      << r.output;
  EXPECT_FALSE(Exists(Path("out/data/f1.txt")));
  EXPECT_EQ(ReadFile(Path("out/data/f3.txt")), ReadFile(Path("data/f3.txt")));
  EXPECT_NE(r.output.find("\nNombre total d'erreurs: 1"), std::string::npos);
}

TEST_F(Solid, NonAtTheOverwriteQuestionDecodesWithoutWriting) {
  MakeSolid();
  Put("out/data/f1.txt", "keep me");
  // One answer is enough, as only f1.txt is already there. A file left out by choice is no error:
  // status 0, against 1 for the unknown version.
  ProgramResult r = Run(Path("setup"), {}, "out", "n\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\nOmettre     data\\f1.txt"), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/f1.txt")), "keep me");
  EXPECT_EQ(ReadFile(Path("out/data/f2.txt")), ReadFile(Path("data/f2.txt")));
  EXPECT_NE(r.output.find("\nTout est OK"), std::string::npos);
}

TEST_F(Solid, ThousandSmallFilesRoundTrip) {
  for (int i = 0; i < 1000; i++)
    Put("many/d" + std::to_string(i % 20) + "/f" + std::to_string(i), "petit fichier " + std::to_string(i * i) + "\n");
  Pack({"--sfx", "--solid", "--level", "5", "setup", "many"});
  ProgramResult r = Run(Path("setup"), {}, "out");
  // On failure only the last 2000 bytes are shown; the size test keeps the subtraction from
  // wrapping below zero on short output.
  EXPECT_EQ(r.status, 0) << r.output.substr(r.output.size() > 2000 ? r.output.size() - 2000 : 0);
  EXPECT_EQ(RunProgram({"/usr/bin/diff", {"-r", Path("many"), Path("out/many")}, "", "", {}}).status, 0);
}

}  // namespace
