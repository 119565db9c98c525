// Encrypted entries: the password question, its reuse, wrong and empty passwords.
#include "e2e_common.h"

namespace {

// Checks how a self-extracting program treats encrypted entries. MakeArchive packs three small
// files under one password into setup, with the compression options a test hands it; the test then
// runs setup, answers its questions through piped input or a terminal, and judges the exit status,
// the shown text and the extracted files. The volume test packs its own data instead. Piped
// answers must stand in the order of the questions.
class Encrypted : public E2e {
 protected:
  void MakeArchive(const std::vector<std::string>& extra) {
    Put("data/a.txt", std::string(3000, 'a') + "end of a");
    Put("data/b.txt", "bravo bravo bravo");
    Put("data/c.txt", "charlie");
    // The line end is no part of the password: runs that answer "s3cret mot" decipher the entries.
    Put("pass", "s3cret mot\n");
    std::vector<std::string> args = {"--sfx", "--password-file", "pass"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("setup");
    args.push_back("data");
    Pack(args);
  }
};

TEST_F(Encrypted, PasswordRoundTripStoredPackedSolid) {
  const std::vector<std::vector<std::string>> variants = {{"--level", "0"}, {"--no-solid", "--level", "3"}, {"--solid"}};
  for (const auto& extra : variants) {
    // Files left by the previous variant would raise the overwrite question, which would take the
    // answers meant for the password.
    RemoveTree(Path("out"));
    MakeArchive(extra);
    // Not solid: each later entry asks whether to keep the password ("o").
    ProgramResult r = Run(Path("setup"), {}, "out", "s3cret mot\no\no\n");
    EXPECT_EQ(r.status, 0) << extra.back() << r.output;
    EXPECT_EQ(ReadFile(Path("out/data/a.txt")), std::string(3000, 'a') + "end of a") << extra.back();
    EXPECT_EQ(ReadFile(Path("out/data/c.txt")), "charlie") << extra.back();
    // Listing needs no password; the star marks an encrypted name, where a plain one has a space.
    EXPECT_NE(Run(Path("setup"), {"-v"}).output.find("\n*data\\b.txt"), std::string::npos);
  }
}

TEST_F(Encrypted, WrongPasswordFailsAndLeavesNoFile) {
  MakeArchive({"--no-solid", "--level", "3"});
  // The "t" answers the reuse question at b.txt for all that follow, so the wrong password is
  // tried on the later entries too.
  ProgramResult r = Run(Path("setup"), {}, "out", "wrong\nt\n");
  EXPECT_EQ(r.status, 3);
  // The literal is split after \xA9 because a hex escape runs on through hex digits and would
  // swallow the "c" of "chou".
  EXPECT_NE(r.output.find("\nFichier encrypt\xC3\xA9:  Le CRC a \xC3\xA9" "chou\xC3\xA9 dans data\\a.txt (mot de passe incorrect ?)"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(Exists(Path("out/data/a.txt")));
  EXPECT_FALSE(Exists(Path("out/data/b.txt")));
}

TEST_F(Encrypted, EmptyPasswordEndsTheRun) {
  MakeArchive({"--level", "0"});
  ProgramResult r = Run(Path("setup"), {"-t"}, "", "\n");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.output.find("Tout est OK"), std::string::npos);
  r = Run(Path("setup"), {"-t"}, "", "");  // no answer at all
  EXPECT_EQ(r.status, 255);
}

TEST_F(Encrypted, ReuseQuestionTousAndNon) {
  MakeArchive({"--level", "0"});
  const std::string reuse = " - utiliser le mot de passe courant ?  Oui/Non/Tous ";
  // "Tous" after the second entry: the third asks nothing.
  ProgramResult r = RunInTerminal({Path("setup"), {"-t"}, dir, "", {}},
                                  {{"Entrez le mot de passe pour a.txt: ", "s3cret mot\r"},
                                   {"\ndata\\b.txt" + reuse, "t\r"}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("data\\c.txt" + reuse), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("s3cret"), std::string::npos) << "the password was echoed";
  // "Non" asks for a new password.
  r = RunInTerminal({Path("setup"), {"-t"}, dir, "", {}},
                    {{"Entrez le mot de passe pour a.txt: ", "wrong\r"},
                     {reuse, "n\r"},
                     {"Entrez le mot de passe pour b.txt: ", "s3cret mot\r"},
                     {reuse, "o\r"}});
  EXPECT_EQ(r.status, 3) << r.output;  // a.txt failed with the wrong one
  EXPECT_NE(r.output.find("\nTest        data\\b.txt"), std::string::npos);
  // One error in all: a.txt failed, b.txt passed with the new password and c.txt passed by reusing
  // that one.
  EXPECT_NE(r.output.find("\nNombre total d'erreurs: 1"), std::string::npos) << r.output;
}

TEST_F(Encrypted, SolidArchiveAsksOnce) {
  MakeArchive({"--solid"});
  ProgramResult r = Run(Path("setup"), {"-t"}, "", "s3cret mot\n");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("utiliser le mot de passe courant"), std::string::npos);
}

TEST_F(Encrypted, BlockStraddlingAVolumeBoundaryDeciphers) {
  // Parts of odd sizes, so that enciphered blocks are cut by the volume ends.
  std::string data = Noise(ModuleBytes().size() + 60000, 3);
  // The folder holds this one file, so no reuse question follows and a single "pw" answers the
  // whole run.
  Put("data/x.bin", data);
  Put("pass", "pw\n");
  for (const char* level : {"0", "3"}) {
    RemoveTree(Path("out"));
    Pack({"--sfx", "--level", level, "--password-file", "pass", "--volume-size",
          std::to_string(ModuleBytes().size() + 20001), "setup", "data"});
    ASSERT_TRUE(Exists(Path("setup.k00"))) << level;
    ProgramResult r = Run(Path("setup"), {}, "out", "pw\n");
    EXPECT_EQ(r.status, 0) << level << r.output;
    EXPECT_EQ(ReadFile(Path("out/data/x.bin")), data) << level;
    // Old parts must go, or the next level's check for setup.k00 could be met by this round's
    // file.
    for (const char* v : {"setup.k00", "setup.k01", "setup.k02", "setup.k03"}) RemoveTree(Path(v));
  }
}

}  // namespace
