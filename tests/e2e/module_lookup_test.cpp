// kivpack finds the module of --sfx relative to its own place, in an
// installed tree as in a build folder; --target chooses it, --module
// overrides it.
#include <string>
#include <vector>

#include "e2e/e2e_common.h"

namespace {

class ModuleLookup : public E2e {
 protected:
  // An installed tree, moved away from where it was built: bin/kivpack and
  // the POSIX module alone in the module folder.
  void Install() const {
    Put("tree/bin/kivpack", ReadFile(KIVPACK_PATH));
    chmod(Path("tree/bin/kivpack").c_str(), 0755);
    Put("tree/bin/" KIV_MODULE_DIR "/kivsfx", ReadFile(KIVSFX_PATH));
    Put("data/a.txt", "alpha\n");
  }
  ProgramResult Kivpack(const std::vector<std::string>& args) const {
    return RunProgram({Path("tree/bin/kivpack"), args, dir, "", {}});
  }
};

TEST_F(ModuleLookup, InstalledModuleFoundRelativeToKivpack) {
  if (std::string(KIV_MODULE_DIR)[0] == '/') GTEST_SKIP() << "the module folder is compiled in as an absolute path";
  Install();
  for (const auto& args : std::vector<std::vector<std::string>>{{"--sfx", "setup", "data"},
                                                                {"--sfx", "--target", "posix", "setup", "data"}}) {
    ProgramResult r = Kivpack(args);
    ASSERT_EQ(r.status, 0) << r.errors;
    std::string module = ReadFile(KIVSFX_PATH);
    EXPECT_EQ(ReadFile(Path("setup")).substr(0, module.size()), module);
    ProgramResult run = Run(Path("setup"), {}, "out");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(Path("out/data/a.txt")), "alpha\n");
    RemoveTree(Path("out"));
  }
}

TEST_F(ModuleLookup, MissingOrWrongTargetFailsClearly) {
  Install();
  struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--sfx", "--target", "windows", "setup.exe", "data"}, "no self-extracting module for Windows"},
      {{"--sfx", "--target", "dos", "setup.exe", "data"}, "--target takes posix or windows"},
      {{"--target", "windows", "setup.exe", "data"}, "--target needs --sfx"},
  };
  for (const auto& c : cases) {
    ProgramResult r = Kivpack(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << r.errors;
    EXPECT_FALSE(Exists(Path("setup.exe"))) << c.message;
  }
  // --module overrides the target's installed module.
  ProgramResult r = Kivpack({"--sfx", "--target", "windows", "--module", KIVSFX_PATH, "setup", "data"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(ReadFile(Path("setup")).substr(0, 4), "\x7F" "ELF");
}

}  // namespace
