// Failures of the host that no archive brings about, asked of the preloaded
// fault library: the program's own file that cannot be opened, memory that
// cannot be had at each place that asks for it, a read that fails inside
// packed data, and a close that fails.
#include "archive/comments.h"
#include "archive/reader.h"
#include "e2e_common.h"
#include "unpack/bit_input.h"
#include "unpack/entry_stream.h"

namespace {

const std::string fatal_end = "\nProgramme termin\xC3\xA9\n";
const std::string out_of_memory = "\nPas assez de m\xC3\xA9moire" + fatal_end;

// The line of an entry being extracted, before its verdict.
std::string Extracting(const std::string& name) { return "\nExtraire    " + name + std::string(56 - name.size(), ' '); }

class Faults : public E2e {
 protected:
  // data/stored.bin (stored) and then data/z_packed.txt (packed), in this order.
  void PackTwoEntries() {
    std::string text;
    for (int i = 0; i < 40000; i++) text += "line " + std::to_string(i * 7919 % 10007) + "\n";
    Put("data/stored.bin", Noise(200000, 1));
    Put("data/z_packed.txt", text);
    Pack({"--sfx", "--no-solid", "setup", "data"});
  }

  // Runs a program in out/ with the fault library asked for one failure.
  ProgramResult RunFailing(const std::vector<std::string>& args, const std::string& ask, const std::string& value,
                           const std::string& program = "setup") {
    const char* library = ask == "KIVTEST_FAIL_ALLOC" ? ALLOC_SHIM_PATH : FAULT_SHIM_PATH;
    return Run(Path(program), args, "out", "",
               {{"LD_PRELOAD", library}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}, {"LC_ALL", "C.UTF-8"},
                {ask, value}});
  }

  // Allocations fail on request only where no sanitizer runtime keeps the heap.
  static bool AllocationFailuresCanBeAsked() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return true;
#endif
  }

  // The position in setup of the middle of the last entry's packed data.
  std::size_t MiddleOfLastEntryData() {
    std::string program = ReadFile(Path("setup"));
    std::vector<std::size_t> entries = EntryOffsets(program);
    EXPECT_FALSE(entries.empty());
    if (entries.empty()) return 0;
    const unsigned char* h = reinterpret_cast<const unsigned char*>(program.data()) + entries.back();
    std::size_t head_size = GetLe16(h + HeadSizeAt);
    std::size_t pack_size = GetLe32(h + PackSizeAt);
    return entries.back() + head_size + pack_size / 2;
  }

  std::string Setup() const { return Path("setup"); }
};

TEST_F(Faults, OwnFileThatCannotBeOpenedEndsWithSix) {
  PackTwoEntries();
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-t"}, {"-v"}}) {
    SCOPED_TRACE(args.empty() ? "extract" : args[0]);
    ProgramResult r = RunFailing(args, "KIVTEST_FAIL_OPEN", "/setup");
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.output, "\nImpossible d'ouvrir " + Setup() + "\n");
    EXPECT_TRUE(ListTree(Path("out")).empty());
  }
}

// Start-up's input buffer, the search for the archive and the window are
// needed: without them the run ends with 8.
TEST_F(Faults, MemoryThatCannotBeHadEndsWithEight) {
  if (!AllocationFailuresCanBeAsked()) GTEST_SKIP() << "allocations cannot be failed under AddressSanitizer";
  PackTwoEntries();
  struct Case {
    const char* what;
    unsigned size;
    std::vector<std::string> args;
    std::string before;  // what the run shows before it ends
  } cases[] = {
      {"input buffer", InputBufferSize, {"-v"}, ""},
      {"search buffer", SearchBufferSize, {"-t"}, ""},
      {"window, extracting", WindowSize, {}, "\n\nExtraire depuis " + Setup() + "\n"},
      {"window, testing", WindowSize, {"-t"}, "\n\nTest de l'archive " + Setup() + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramResult r = RunFailing(c.args, "KIVTEST_FAIL_ALLOC", std::to_string(c.size));
    EXPECT_EQ(r.status, 8);
    EXPECT_EQ(r.output, c.before + out_of_memory);
    EXPECT_TRUE(ListTree(Path("out")).empty());
  }
}

// A comment that cannot be given memory is passed over: the archive comment
// with message 117, the entry comment silently; the run goes on.
TEST_F(Faults, CommentsWithoutMemoryArePassedOver) {
  if (!AllocationFailuresCanBeAsked()) GTEST_SKIP() << "allocations cannot be failed under AddressSanitizer";
  Put("data/a.txt", "alpha");
  std::string repeated;
  for (int i = 0; i < 200; i++) repeated += "Bienvenue. ";
  Put("packed-comment", repeated);
  const std::string stored_comment = "Un commentaire de quarante et un octets.\n";
  Put("stored-comment", stored_comment);
  Put("note", "Une note");
  Pack({"--sfx", "--level", "3", "--comment-file", "packed-comment", "packed", "data"});
  Pack({"--sfx", "--level", "0", "--comment-file", "stored-comment", "--entry-comment", "data/a.txt=note", "stored",
        "data"});
  struct Case {
    const char* what;
    const char* program;
    unsigned size;
    const char* hidden;  // the comment's text, which must not show
    bool message;        // 117 is shown
  } cases[] = {
      {"packed archive comment (window)", "packed", WindowSize, "Bienvenue", true},
      {"stored archive comment", "stored", static_cast<unsigned>(stored_comment.size()), "quarante et un", true},
      {"entry comment", "stored", EntryCommentCapacity, "Une note", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramResult r = RunFailing({"-v"}, "KIVTEST_FAIL_ALLOC", std::to_string(c.size), c.program);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output.find(c.hidden), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\nPas assez de m\xC3\xA9moire") != std::string::npos, c.message) << r.output;
    EXPECT_NE(r.output.find("\n data\\a.txt\n"), std::string::npos) << r.output;
  }
}

// A read that fails inside a stored entry's data is fatal and leaves no part
// of the file; inside packed data the decoder gets nothing more and the entry
// fails its CRC.
TEST_F(Faults, ReadErrorInsidePackedData) {
  PackTwoEntries();
  std::string program = ReadFile(Setup());
  std::vector<std::size_t> entries = EntryOffsets(program);
  ASSERT_EQ(entries.size(), 3u);  // data, data/stored.bin, data/z_packed.txt
  std::size_t inside_stored = entries[2] - 100000;
  ProgramResult r = RunFailing({}, "KIVTEST_FAIL_READ_AT", std::to_string(inside_stored));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.output.ends_with(Extracting("data\\stored.bin") + "\nErreur de lecture" +
                                 fatal_end))
      << r.output;
  EXPECT_EQ(ListTree(Path("out")), std::vector<std::string>{"data/"});

  RemoveTree(Path("out"));
  r = RunFailing({}, "KIVTEST_FAIL_READ_AT", std::to_string(MiddleOfLastEntryData()));
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(r.output.ends_with(Extracting("data\\z_packed.txt") +
                                 "\ndata\\z_packed.txt    - Le CRC a \xC3\xA9" "chou\xC3\xA9" +
                                 "\nNombre total d'erreurs: 1\n"))
      << r.output;
  EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"data/", "data/stored.bin"}));
}

// A failing close is fatal: of an output file, which is then removed, and of
// the archive at the end of the command.
TEST_F(Faults, FailingCloseEndsWithTwo) {
  PackTwoEntries();
  const std::string closing = "\nErreur de fermeture de fichier" + fatal_end;
  ProgramResult r = RunFailing({}, "KIVTEST_FAIL_CLOSE", "/out/");
  EXPECT_EQ(r.status, 2);
  // The file never stood under its name: its line has no Ok.
  EXPECT_TRUE(r.output.ends_with(Extracting("data\\stored.bin") + closing)) << r.output;
  EXPECT_EQ(ListTree(Path("out")), std::vector<std::string>{"data/"});

  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-t"}, {"-v"}}) {
    SCOPED_TRACE(args.empty() ? "extract" : args[0]);
    RemoveTree(Path("out"));
    r = RunFailing(args, "KIVTEST_FAIL_CLOSE", "/setup");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.output.ends_with(closing)) << r.output;
    if (args.empty()) {
      EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"data/", "data/stored.bin", "data/z_packed.txt"}));
    }
  }
}

}  // namespace
