// What the archive puts on the terminal: names with every control character
// shown as '?', and comments with nothing but their text, line breaks, tabs
// and colours.
#include "e2e_common.h"

namespace {

// Control bytes that must never reach the terminal from an archive (in a
// UTF-8 locale C1 controls are two bytes; 0x9B alone is the 8-bit CSI).
::testing::AssertionResult NoControls(const std::string& output, bool allow_colour = false) {
  for (std::size_t i = 0; i < output.size(); i++) {
    auto c = static_cast<unsigned char>(output[i]);
    if (c == '\n' || c == '\t') continue;
    if (c == 0x1B && allow_colour && output.compare(i, 2, "\x1B[") == 0) {
      std::size_t end = output.find_first_not_of("0123456789;", i + 2);
      if (end != std::string::npos && output[end] == 'm') {
        i = end;
        continue;
      }
    }
    if (c < 0x20 || c == 0x7F || c == 0x9B || (c == 0xC2 && i + 1 < output.size() &&
                                                static_cast<unsigned char>(output[i + 1]) >= 0x80 &&
                                                static_cast<unsigned char>(output[i + 1]) <= 0x9F))
      return ::testing::AssertionFailure() << "control byte " << int(c) << " at " << i << " in: " << output;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(E2e, NamesShowEveryControlAsAQuestionMark) {
  struct Case {
    std::string name;   // as stored and as created
    std::string shown;  // as the terminal gets it
  } cases[] = {
      {"evil.exe\r\b\bsafe.txt", "evil.exe???safe.txt"},
      {"\x1B]0;title\x07t.txt", "?]0;title?t.txt"},
      {"\x1B]52;c;ZXZpbA==\x07" "clip.txt", "?]52;c;ZXZpbA==?clip.txt"},
      {"\x1B[2J\x1B[5nerase.txt", "?[2J?[5nerase.txt"},
      {"c1-\xC2\x9B" "31m.txt", "c1-?31m.txt"},
      {"raw-\x9B" "31m.txt", "raw-?31m.txt"},
      {"del\x7F.txt", "del?.txt"},
      {"caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},  // a letter stays a letter
  };
  std::vector<std::string> blocks;
  for (const Case& c : cases) blocks.push_back(EntryBlock({c.name, "data of " + c.name}));
  std::string setup = PutProgram("setup", SfxOf(Archive(blocks)));

  ProgramResult list = Run(setup, {"-v"});
  ProgramResult test = Run(setup, {"-t"});
  ProgramResult extract = Run(setup, {}, "out");
  EXPECT_EQ(test.status, 0) << test.output;
  EXPECT_EQ(extract.status, 0) << extract.output;
  for (const ProgramResult* r : {&list, &test, &extract}) {
    EXPECT_TRUE(NoControls(r->output));
    for (const Case& c : cases) EXPECT_NE(r->output.find(c.shown), std::string::npos) << c.shown << "\n" << r->output;
  }
  // On disk the names are as stored.
  for (const Case& c : cases) EXPECT_EQ(ReadFile(Path("out/" + c.name)), "data of " + c.name);

  // The overwrite question and the password prompt show the name so too.
  ProgramResult again = Run(setup, {}, "out", "n\nn\nn\nn\nn\nn\nn\nn\n");
  EXPECT_TRUE(NoControls(again.output));
  EXPECT_NE(again.output.find("evil.exe???safe.txt existe d\xC3\xA9j\xC3\xA0"), std::string::npos) << again.output;
  BuiltEntry encrypted{"\x1B]0;pwned\x07secret.txt", "not really enciphered"};
  encrypted.flags = 0x04;
  setup = PutProgram("setup", SfxOf(Archive({EntryBlock(encrypted)})));
  ProgramResult asked = Run(setup, {"-t"}, "", "password\n");
  EXPECT_TRUE(NoControls(asked.output));
  EXPECT_NE(asked.output.find("pour ?]0;pwned?secret.txt: "), std::string::npos) << asked.output;
}

// Characters that show nothing themselves but reorder or hide the text
// around them (bidirectional marks, embeddings, overrides and isolates,
// invisible spaces and joiners) are controls to the module and to kivpack: a
// name shows them as '?', a comment drops them.
// Every other character stays, those next to the ranges among them.
TEST_F(E2e, InvisibleFormatCharactersAreShownAsControls) {
  const std::string invisible[] = {"\xD8\x9C",     "\xE2\x80\x8B", "\xE2\x80\x8F", "\xE2\x80\xAA", "\xE2\x80\xAE",
                                   "\xE2\x81\xA0", "\xE2\x81\xA9", "\xEF\xBB\xBF"};  // U+061C ... U+FEFF
  const std::string kept = "k-caf\xC3\xA9-\xE6\x97\xA5-\xE2\x80\x90-\xE2\x81\xB0.txt";  // é, 日, U+2010, U+2070
  std::vector<std::string> shown{kept};
  for (std::size_t i = 0; i < std::size(invisible); i++) {
    const std::string tag = std::string(1, 'f').append(std::to_string(i)).append("-");
    Put(std::string("data/").append(tag).append(invisible[i]).append("gpj.exe"), "x");
    shown.push_back(tag + "?gpj.exe");
  }
  Put("data/" + kept, "k");
  std::string comment = "Lire ";
  comment.append(invisible[4]).append("txt.exe").append(invisible[0]).append(" fin\n");
  Put("comment", comment);
  Pack({"--sfx", "--comment-file", "comment", "setup", "data"});
  struct Reader {
    std::vector<std::string> command;  // run in its own folder
    std::string input;
    const char* comment;  // how the comment shows
  } readers[] = {
      {{Path("setup"), "-v"}, "\n", "Lire txt.exe fin"},
      {{Path("setup"), "-t"}, "\n", "Lire txt.exe fin"},
      {{Path("setup")}, "\n", "Lire txt.exe fin"},
      {{KIVPACK_PATH, "-l", "-v", Path("setup")}, "", "Lire txt.exe fin"},
      {{KIVPACK_PATH, "-t", Path("setup")}, "", nullptr},
      {{KIVPACK_PATH, "-x", Path("setup"), "-C", "."}, "", nullptr},
  };
  int n = 0;
  for (const Reader& reader : readers) {
    const std::string out = "out" + std::to_string(n++);
    SCOPED_TRACE(out);
    ProgramResult r = Run(reader.command[0], std::vector<std::string>(reader.command.begin() + 1, reader.command.end()),
                          out, reader.input);
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    for (const std::string& c : invisible) EXPECT_EQ(r.output.find(c), std::string::npos) << r.output;
    for (const std::string& name : shown) EXPECT_NE(r.output.find(name), std::string::npos) << name << "\n" << r.output;
    if (reader.comment != nullptr) {
      EXPECT_NE(r.output.find(reader.comment), std::string::npos) << r.output;
    }
  }
  // On disk the names are as stored.
  EXPECT_EQ(ReadFile(Path(std::string("out2/data/f4-").append(invisible[4]).append("gpj.exe"))), "x");
}

TEST_F(E2e, CommentsKeepTextAndColoursOnly) {
  Put("data/a.txt", "a");
  const std::string kept = "Titre\r\n\tindent\x1B[1;31mrouge\x1B[0m fin";
  const std::string comment = "Titre\r\n\tindent\x1B]0;window title\x07\x1B[1;31mrouge\x1B]52;c;ZXZpbA==\x1B\\"
                              "\x1B[2J\x1B[H\x1B[10;10H\x1B[6n\x1BP+q544e\x1B\\\x9B" "2J\x1B[0m\x1B" "c\x07\b fin";
  Put("comment", comment);
  Put("note", comment);
  for (const char* level : {"0", "3"}) {
    Pack({"--sfx", "--level", level, "--comment-file", "comment", "--entry-comment", "data/a.txt=note", "setup",
          "data"});
    ProgramResult r = Run(Path("setup"), {"-v"});
    EXPECT_EQ(r.status, 0) << r.output;
    // The archive comment, then the entry comment of the listing.
    std::size_t first = r.output.find(kept);
    ASSERT_NE(first, std::string::npos) << level << r.output;
    EXPECT_NE(r.output.find(kept, first + 1), std::string::npos) << level << r.output;
    std::string without_crlf = r.output;
    for (std::size_t at; (at = without_crlf.find("\r\n")) != std::string::npos;) without_crlf.erase(at, 1);
    EXPECT_TRUE(NoControls(without_crlf, true)) << level;
  }
}

// A byte that leads no UTF-8 character (F5-FF, C0, C1, a cut or overlong
// form) is one byte of its own: the C1 codes after it are controls still, and
// never reach a UTF-8 terminal, in a name or a comment.  In a comment, such
// bytes shortly before a code taken out show as '?'.
TEST_F(E2e, BytesThatLeadNoCharacterCarryNoC1Control) {
  const std::string csi = "\xFF\x9B\x9B" "2J";  // 9B 2J erases an 8-bit terminal's screen
  Put("data/n-" + csi + ".txt", "n");
  Put("data/a.txt", "a");
  Put("comment", "Lire " + csi + " fin \xFF\x99\xAE \xE0\x80\x9B" "2J\n");
  const std::vector<std::pair<std::string, std::string>> utf8 = {{"LC_ALL", "C.UTF-8"}};
  Pack({"--sfx", "--comment-file", "comment", "--entry-comment", "data/a.txt=comment", "setup", "data"}, "", utf8);
  struct Reader {
    std::vector<std::string> command;
    const char* comment;  // how the comment shows, twice: the archive's and the entry's
  } readers[] = {
      {{Path("setup"), "-v"}, "Lire ? fin ?? ?\n"},
      {{KIVPACK_PATH, "-l", "-v", Path("setup")}, "Lire ? fin ?? ?\n"},
  };
  for (const Reader& reader : readers) {
    ProgramResult r = Run(reader.command[0], std::vector<std::string>(reader.command.begin() + 1, reader.command.end()),
                          "", "\n", utf8);
    SCOPED_TRACE(r.output);
    EXPECT_EQ(r.status, 0) << r.errors;
    EXPECT_TRUE(NoControls(r.output));
    EXPECT_EQ(r.output.find_first_of("\x80\x99\x9B"), std::string::npos);
    EXPECT_NE(r.output.find("n-???2J.txt"), std::string::npos);
    std::size_t first = r.output.find(reader.comment);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(r.output.find(reader.comment, first + 1), std::string::npos);
  }
}

}  // namespace
