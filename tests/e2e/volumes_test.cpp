// Multi-volume sets: an entry split over three volumes, missing and damaged
// volumes, and the insert-disk question on removable media.
#include <cstdio>

#include "e2e_common.h"

namespace {

class Volumes : public E2e {
 protected:
  // setup, setup.k00 and setup.k01: big.bin is split over all three.  Every
  // volume is as large as the module and 70,000 bytes; the first holds the
  // module too.
  std::size_t VolumeSize() const { return ModuleBytes().size() + 70000; }
  std::size_t BigSize() const { return 70000 + 2 * VolumeSize() - 1000; }

  void MakeSet(const std::vector<std::string>& extra = {}) {
    Put("data/small.txt", "small");
    Put("data/big.bin", Noise(BigSize(), 1));
    std::vector<std::string> args = {"--sfx", "--level", "0", "--volume-size", std::to_string(VolumeSize())};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("setup");
    args.push_back("data");
    Pack(args);
    ASSERT_TRUE(Exists(Path("setup.k00")));
    ASSERT_TRUE(Exists(Path("setup.k01")));
    ASSERT_FALSE(Exists(Path("setup.k02")));
  }
};

TEST_F(Volumes, SplitEntryExtractsWhole) {
  MakeSet();
  ProgramResult r = Run(Path("setup"), {}, "out");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ReadFile(Path("out/data/big.bin")), Noise(BigSize(), 1));
  const std::string cont = "\n...         data\\big.bin" + std::string(56 - 12, ' ');
  std::size_t first = r.output.find("\n\nExtraire depuis " + Path("setup.k00") + "\n" + cont);
  std::size_t second = r.output.find("\n\nExtraire depuis " + Path("setup.k01") + "\n" + cont);
  EXPECT_NE(first, std::string::npos) << r.output;
  EXPECT_NE(second, std::string::npos) << r.output;
  EXPECT_NE(r.output.find(" Ok", second), std::string::npos);
  r = Run(Path("setup"), {"-t"}, "test");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\n\nTester l'archive " + Path("setup.k01") + "\n" + cont), std::string::npos) << r.output;
}

TEST_F(Volumes, ListingFollowsTheVolumes) {
  MakeSet();
  ProgramResult r = Run(Path("setup"), {"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("\nSFX Volume " + Path("setup") + "\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\nVolume " + Path("setup.k00") + "\n"), std::string::npos);
  std::size_t to = r.output.find(" -->"), both = r.output.find(" <->"), from = r.output.find(" <--");
  EXPECT_TRUE(to != std::string::npos && both != std::string::npos && from != std::string::npos) << r.output;
  EXPECT_TRUE(to < both && both < from);
  // Three volume totals, then a grand total of two files.
  std::size_t totals = 0;
  for (std::size_t at = 0; (at = r.output.find(std::string(79, '-') + "\n    ", at)) != std::string::npos; at++)
    totals++;
  EXPECT_EQ(totals, 3u);
  // The first volume's totals count the folder and big.bin, the last one
  // small.txt; the grand total sums all three.
  char grand[64];
  std::snprintf(grand, sizeof grand, "\n    3 %16ld ", static_cast<long>(BigSize() + 5));
  EXPECT_NE(r.output.find(grand), std::string::npos) << r.output;
  for (const char* never : {"Tester", "Extraire", "...  "}) EXPECT_EQ(r.output.find(never), std::string::npos);
}

TEST_F(Volumes, MissingVolumeIsFatalForExtractAndEndsTheList) {
  MakeSet();
  RemoveTree(Path("setup.k01"));
  ProgramResult r = Run(Path("setup"), {}, "out");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("\nNe peut pas trouver le volume " + Path("setup.k01")), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(Path("out/data/big.bin")));
  r = Run(Path("setup"), {"-v"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("\nNe peut pas trouver le volume " + Path("setup.k01")), std::string::npos);
}

TEST_F(Volumes, DamagedPartIsReportedAndTheRunGoesOn) {
  MakeSet();
  std::string k00 = ReadFile(Path("setup.k00"));
  k00[k00.size() - 100] ^= 0x55;  // inside big.bin's middle part
  WriteFile(Path("setup.k00"), k00);
  ProgramResult r = Run(Path("setup"), {"-t"});
  EXPECT_NE(r.output.find("\ndata\\big.bin         : le CRC du paquet de donn\xC3\xA9" "es a \xC3\xA9" "chou\xC3\xA9 dans le volume " +
                          Path("setup.k00")),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.status, 3);  // and the whole entry then fails its own check
}

TEST_F(Volumes, InsertDiskQuestionOnRemovableMedia) {
  MakeSet();
  std::rename(Path("setup.k01").c_str(), Path("later").c_str());
  std::vector<std::pair<std::string, std::string>> removable = {
      {"LD_PRELOAD", FAULT_SHIM_PATH}, {"KIVTEST_REMOVABLE", "1"}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
  const std::string ask = "Ins\xC3\xA9rer le disque avec " + Path("setup.k01") + "  Continuer/Quitter ";
  // Continuer with the disk still absent asks again; Continuer once it is back goes on.
  ProgramResult r = RunInTerminal({Path("setup"), {"-t"}, dir, "", removable},
                                  {{ask, "c\r"},
                                   {ask, "c\r", [this](int) { std::rename(Path("later").c_str(), Path("setup.k01").c_str()); }}});
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("\nTout est OK"), std::string::npos) << r.output;

  std::rename(Path("setup.k01").c_str(), Path("later").c_str());
  r = RunInTerminal({Path("setup"), {"-t"}, dir, "", removable}, {{ask, "q\r"}});
  EXPECT_EQ(r.status, 255) << r.output;
  // Standard input at its end counts as Quitter.
  r = Run(Path("setup"), {"-t"}, "", "", removable);
  EXPECT_EQ(r.status, 255) << r.output;
}

TEST_F(Volumes, PathWithADottedFolderAdvancesInTheFileName) {
  mkdir(Path("v1.2").c_str(), 0755);
  Put("data/big.bin", Noise(100000, 2));
  Pack({"--sfx", "--level", "0", "--volume-size", std::to_string(ModuleBytes().size() + 60000), "v1.2/setup", "data"});
  EXPECT_TRUE(Exists(Path("v1.2/setup.k00")));
  ProgramResult r = Run(Path("v1.2/setup"), {"-t"});
  EXPECT_EQ(r.status, 0) << r.output;
}

}  // namespace
