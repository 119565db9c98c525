// The archive comment before every command, and entry comments in the listing.
#include "e2e_common.h"

namespace {

// Packs small self-extracting programs with archive or entry comments, runs them and compares the
// console output with the text that went in. Between them the tests cover stored and packed
// comments, text cut at Control-Z, refused escape sequences, quitting at the prompt and the place
// of an entry comment in the listing. The prompt that follows an archive comment serves as the
// marker that the comment was shown.
TEST_F(E2e, StoredAndPackedArchiveCommentsAreShown) {
  Put("data/a.txt", "a");
  std::string text;
  for (int i = 0; i < 40; i++) text += "Ligne de commentaire num\xC3\xA9ro " + std::to_string(i) + "\n";
  Put("comment", text);
  for (const char* level : {"0", "5"}) {
    Pack({"--sfx", "--level", level, "--comment-file", "comment", "setup", "data"});
    for (const char* sw : {"-v", "-t", "-x"}) {
      // The -x run of level 0 leaves its files in out; they must be gone before level 5 uses the
      // same folder.
      RemoveTree(Path("out"));
      ProgramResult r = Run(Path("setup"), {sw}, "out", "\n");
      EXPECT_EQ(r.status, 0) << level << sw << r.output;
      // The literal is split after \xA9 because the e that follows is a hexadecimal digit and
      // would be read as part of the escape.
      EXPECT_NE(r.output.find("\n" + text + "\nPressez 'Entr\xC3\xA9" "e' pour continuer or 'Q' pour quitter:"),
                std::string::npos)
          << level << sw << r.output;
    }
  }
  // The packed one is smaller than the text: kivpack packed it.
  EXPECT_LT(ReadFile(Path("setup")).size(), ModuleBytes().size() + text.size());
}

TEST_F(E2e, CommentEndsAtControlZ) {
  Put("data/a.txt", "a");
  // The count is 7 bytes of visible, the Control-Z and 6 of hidden.
  Put("comment", std::string("visible\x1Ahidden", 14));
  Pack({"--sfx", "--level", "0", "--comment-file", "comment", "setup", "data"});
  ProgramResult r = Run(Path("setup"), {"-v"});
  EXPECT_NE(r.output.find("\nvisible\nPressez"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("hidden"), std::string::npos);
}

TEST_F(E2e, CommentWithARefusedSequenceIsNotShown) {
  Put("data/a.txt", "a");
  struct Case {
    const char* text;
    bool shown;
  } cases[] = {
      {"colour \x1B[1;31mred\x1B[0m", true},
      {"keys \x1B[0;\"dir\";13p", false},
      {"answer \x1B[6P", false},
      {"cut \x1B[12", false},
  };
  // Each row is checked both ways: a refused sequence must suppress the prompt as well as the
  // text, while a colour sequence passes through unchanged.
  for (const Case& c : cases) {
    Put("comment", c.text);
    Pack({"--sfx", "--level", "0", "--comment-file", "comment", "setup", "data"});
    ProgramResult r = Run(Path("setup"), {"-v"});
    EXPECT_EQ(r.output.find(c.text) != std::string::npos, c.shown) << c.text;
    EXPECT_EQ(r.output.find("Pressez") != std::string::npos, c.shown) << c.text;
  }
}

TEST_F(E2e, QuitAtTheCommentPrompt) {
  Put("data/a.txt", "a");
  Put("comment", "Lisez-moi.");
  Pack({"--sfx", "--comment-file", "comment", "setup", "data"});
  mkdir(Path("out").c_str(), 0755);
  ProgramResult r = RunInTerminal({Path("setup"), {}, Path("out"), "", {}}, {{"pour quitter:", "q\r"}});
  EXPECT_EQ(r.status, 255);
  // Quitting must come before extraction, so not even the entry's folder may exist.
  EXPECT_FALSE(Exists(Path("out/data")));
}

TEST_F(E2e, EntryCommentFollowsItsNameInTheListing) {
  Put("data/a.txt", "a");
  Put("data/b.txt", "b");
  Put("note", "Une note\nsur deux lignes");
  Pack({"--sfx", "--entry-comment", "data/a.txt=note", "setup", "data"});
  ProgramResult r = Run(Path("setup"), {"-v"});
  // The name stored with '/' is listed with a backslash, and the comment's two lines stand between
  // it and the indented line that follows.
  EXPECT_NE(r.output.find("\n data\\a.txt\nUne note\nsur deux lignes\n" + std::string(13, ' ')), std::string::npos)
      << r.output;
  EXPECT_EQ(Run(Path("setup"), {"-t"}).status, 0);
}

}  // namespace
