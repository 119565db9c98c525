// Start-up: the switch on the command line, the help, and finding the archive.
#include "archive/format.h"
#include "e2e_common.h"

namespace {

// Runs the bare module, or a self-extractor made from it, and checks the exit status and the
// console text. The module without an archive serves for the help (status 7) and for the search
// that finds nothing (status 2); the switches need a packed archive, and a damaged main header
// gives status 3. The help literal is split after \xA9 because the hex escape would otherwise take
// in the "fa" of "faut".
const char help_text[] =
    "\nArchive SFX KIV"
    "\n\n<Commandes>"
    "\n  -e      Extraire depuis l'archive (par d\xC3\xA9"
    "faut)"
    "\n  -t      Tester les fichiers de l'archive"
    "\n  -v      Lister le contenu de l'archive"
    "\n";

TEST_F(E2e, HelpPrintsFiveLinesAndEndsWithSeven) {
  std::string module = PutProgram("module", ModuleBytes());
  for (const char* sw : {"-?", "/?"}) {
    ProgramResult r = Run(module, {sw});
    EXPECT_EQ(r.status, 7) << sw;
    EXPECT_EQ(r.output, help_text) << sw;
  }
}

TEST_F(E2e, ModuleAloneIsNoArchive) {
  std::string module = PutProgram("module", ModuleBytes());
  for (const char* sw : {"-v", "-t"}) {
    ProgramResult r = Run(module, {sw});
    EXPECT_EQ(r.status, 2) << sw;
    EXPECT_NE(r.output.find("\nERREUR: Mauvaise archive " + module + "\n"), std::string::npos) << r.output;
  }
}

TEST_F(E2e, ModuleBytesHoldNoMarker) {
  // The search for the archive must never stop inside the module itself.
  std::string module = ModuleBytes();
  std::string marker = MarkerBytes();
  EXPECT_EQ(module.find(marker), std::string::npos);
  EXPECT_EQ(module.find("Kiv!"), std::string::npos);
}

// Which command each command line selects, seen by the first line it prints.
TEST_F(E2e, SwitchRules) {
  Put("data/a.txt", "alpha");
  Pack({"--sfx", "--level", "0", "setup", "data"});
  // Case does not matter, the first of two switches wins, and an unknown letter or a lone '-'
  // falls back to extracting. A '/' counts even inside an argument, so a/t tests, while the '-' in
  // x-t is not at the start and the archive is extracted.
  struct Case {
    std::vector<std::string> args;
    const char* first_line;
  } cases[] = {
      {{}, "\n\nExtraire depuis "},       {{"-t"}, "\n\nTest de l'archive "}, {{"-T"}, "\n\nTest de l'archive "},
      {{"/t"}, "\n\nTest de l'archive "}, {{"-v", "-t"}, "\nSFX Archive "}, {{"/V"}, "\nSFX Archive "},
      {{"-x"}, "\n\nExtraire depuis "},   {{"-e"}, "\n\nExtraire depuis "},   {{"-"}, "\n\nExtraire depuis "},
      {{"x-t"}, "\n\nExtraire depuis "},  {{"a/t"}, "\n\nTest de l'archive "},
  };
  for (const Case& c : cases) {
    // An earlier case may have extracted data/a.txt here, and the next extraction would then meet
    // an existing file.
    RemoveTree(Path("out"));
    ProgramResult r = Run(Path("setup"), c.args, "out");
    // Cut to the expected length, as the rest of the output varies by command; substr also copes
    // with output shorter than that.
    std::string shown = r.output.substr(0, std::string(c.first_line).size());
    EXPECT_EQ(shown, c.first_line) << (c.args.empty() ? "(none)" : c.args[0]);
  }
}

TEST_F(E2e, AccentedTextsReachAUtf8ConsoleInUtf8) {
  std::string archive = Archive({});
  archive[MarkerBytes().size() + MainReserved16At] ^= 1;  // break the main header's checksum
  std::string setup = PutProgram("setup", SfxOf(archive));
  // The C locale does not name UTF-8, yet the accented letter must come out as the same two bytes,
  // C3 A9.
  for (const char* locale : {"C.UTF-8", "C"}) {
    ProgramResult r = Run(setup, {"-v"}, "", "", {{"LC_ALL", locale}});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.output, "\n\nHeader de l'archive cass\xC3\xA9") << locale;
  }
}

}  // namespace
