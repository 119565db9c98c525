// The Debian package as a user gets it: built with cpack, unpacked with
// dpkg-deb into a scratch root, and used from there with no --module, so
// that kivpack must find the modules that the package installed beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "win32/wine_session.h"

namespace {

class Package : public ::testing::Test {
 protected:
  void SetUp() override {
    KIV_NEEDS_TOOL(Exists(DPKG_DEB_PATH), "needs dpkg-deb");
    dir = MakeTempDir();
  }
  void TearDown() override {
    if (!dir.empty()) RemoveTree(dir);
  }

  std::string Path(const std::string& rel) const { return dir + "/" + rel; }

  void BuildAndUnpack() {
    ProgramResult cpack =
        RunProgram({CPACK_PATH, {"-G", "DEB", "--config", CPACK_CONFIG_PATH, "-B", Path("deb")}, "", "", {}, 300});
    ASSERT_EQ(cpack.status, 0) << cpack.output << cpack.errors;
    for (const std::string& file : ListTree(Path("deb")))
      if (file.find('/') == std::string::npos && file.ends_with(".deb")) deb = Path("deb/" + file);
    ASSERT_FALSE(deb.empty()) << cpack.output;
    ProgramResult unpack = RunProgram({DPKG_DEB_PATH, {"-x", deb, Path("root")}, "", "", {}});
    ASSERT_EQ(unpack.status, 0) << unpack.errors;
  }

  // A field of the package's control file.
  std::string Field(const std::string& name) const {
    ProgramResult r = RunProgram({DPKG_DEB_PATH, {"-f", deb, name}, "", "", {}});
    EXPECT_EQ(r.status, 0) << r.errors;
    return r.output;
  }

  // What is packed: folders, an empty file, an empty folder, a name outside
  // ASCII (code page 850 in the Windows program's archive).
  void PutTree() const {
    for (const char* folder : {"src", "src/data", "src/data/sub", "src/data/void"}) mkdir(Path(folder).c_str(), 0755);
    std::string numbers;
    for (int i = 0; i < 5000; i++) numbers += std::to_string(i * 7919 % 10007) + "\n";
    WriteFile(Path("src/data/sub/numbers.txt"), numbers);
    WriteFile(Path("src/data/caf\xC3\xA9.txt"), "au lait\n");
    WriteFile(Path("src/data/empty"), "");
  }

  // kivpack of the package packs data/ into the program output.
  void Pack(const std::vector<std::string>& options, const std::string& output) const {
    std::vector<std::string> args{"--sfx"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {Path(output), "data"});
    ProgramResult pack = RunProgram({Path("root/usr/bin/kivpack"), args, Path("src"), "", {}});
    ASSERT_EQ(pack.status, 0) << pack.errors;
  }

  void ExpectExtractedTree(const std::string& out) const {
    ASSERT_EQ(ListTree(Path(out)), ListTree(Path("src")));
    for (const std::string& rel : ListTree(Path("src"))) {
      if (rel.back() != '/') {
        EXPECT_EQ(ReadFile(Path(out + "/" + rel)), ReadFile(Path("src/" + rel))) << rel;
      }
    }
  }

  std::string dir, deb;
};

// One test for everything the installed package does, so that the package is
// built once for it: CTest runs each test in a process of its own.
TEST_F(Package, InstallsEverythingAndFindsItsModules) {
  ASSERT_NO_FATAL_FAILURE(BuildAndUnpack());
  EXPECT_EQ(Field("Package"), "kivsfx\n");
  EXPECT_EQ(Field("Version"), KIV_VERSION "\n");
  EXPECT_NE(Field("Architecture"), "\n");
  EXPECT_NE(Field("Depends").find("libc6"), std::string::npos) << "dependencies not computed";
  EXPECT_NE(Field("Maintainer").find('@'), std::string::npos);
  EXPECT_NE(Field("Description"), "\n");
  for (const char* file : {"usr/bin/kivpack", "usr/lib/kivsfx/kivsfx", "usr/share/man/man1/kivpack.1.gz",
                           "usr/share/man/man1/kivsfx.1.gz", "usr/share/doc/kivsfx/README.md",
                           "usr/share/doc/kivsfx/changelog.gz", "usr/share/doc/kivsfx/copyright",
                           "usr/share/lintian/overrides/kivsfx"})
    EXPECT_TRUE(Exists(Path("root/" + std::string(file)))) << file;
  EXPECT_NE(ReadFile(Path("root/usr/share/doc/kivsfx/copyright")).find("License: Expat\n Permission is hereby granted"),
            std::string::npos);
  ProgramResult version = RunProgram({Path("root/usr/bin/kivpack"), {"--version"}, "", "", {}});
  EXPECT_EQ(version.output, "kivpack " KIV_VERSION " (Kiv 2.0 archives)\n"
                            "Copyright (c) 2026 The kivsfx developers; MIT licence.\n");

  PutTree();
  {
    SCOPED_TRACE("the POSIX program, made with the packaged module and run natively");
    ASSERT_NO_FATAL_FAILURE(Pack({}, "setup"));
    std::string module = ReadFile(Path("root/usr/lib/kivsfx/kivsfx"));
    EXPECT_EQ(ReadFile(Path("setup")).substr(0, module.size()), module);
    mkdir(Path("out-posix").c_str(), 0755);
    ProgramResult run = RunProgram({Path("setup"), {}, Path("out-posix"), "", {{"LC_ALL", "C.UTF-8"}}});
    EXPECT_EQ(run.status, 0) << run.output;
    ExpectExtractedTree("out-posix");
  }

  // The Windows program, made with the packaged 32-bit module.  That module
  // is the build's, byte for byte, which the Shipped tests run under Wine's
  // 32-bit loader; its archive runs here behind the x86_64 build under wine64,
  // the Windows backend at native speed.
  SCOPED_TRACE("the Windows program");
  const std::string module_path = Path("root/usr/lib/kivsfx/kivsfx.exe");
  KIV_NEEDS_TOOL(Exists(module_path), "the package holds no Windows module (no i686 cross compiler)");
  const std::string module = ReadFile(module_path);
  EXPECT_EQ(module, ReadFile(WIN32_MODULE_PATH)) << "the packaged Windows module is not the build's";
  ASSERT_NO_FATAL_FAILURE(Pack({"--target", "windows"}, "setup.exe"));
  const std::string program = ReadFile(Path("setup.exe"));
  ASSERT_EQ(program.substr(0, module.size()), module);
  EXPECT_NE(program.find("data/caf\x82.txt"), std::string::npos) << "the name is not in code page 850";
  const WindowsBuild& build = Win64Build();
  KIV_NEEDS_WINE(build);
  ASSERT_NO_FATAL_FAILURE(StartWine());
  WriteFile(Path("setup64.exe"), ReadFile(build.module) + program.substr(module.size()));
  mkdir(Path("out-windows").c_str(), 0755);
  // Wine maps names to the system's through an installed locale only: C.UTF-8
  // is the one every machine has, and its OEM code page (437) has the é of
  // code page 850 at the same place.
  ProgramResult run = RunUnderWine(build, Path("setup64.exe"), {}, Path("out-windows"), "", {{"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(run.status, 0) << run.output;
  ExpectExtractedTree("out-windows");
}

// Debian's checker, as a packager runs it, finds no error and no warning in
// the package.  The hardening that Debian builds programs with is only
// information to it, and is asked for here too.  What does not apply to this
// package is overridden, with the reason, in packaging/lintian-overrides; an
// override that no longer matches anything is reported.  Only the builds
// that strip and harden the programs make packages to ship.
TEST_F(Package, PassesLintian) {
  if (std::string(KIV_BUILD_TYPE) != "Release" && std::string(KIV_BUILD_TYPE) != "MinSizeRel")
    GTEST_SKIP() << "a " KIV_BUILD_TYPE " build makes no package to ship";
  KIV_NEEDS_TOOL(Exists(LINTIAN_PATH), "needs lintian");
  ASSERT_NO_FATAL_FAILURE(BuildAndUnpack());
  ProgramResult lint = RunProgram(
      {LINTIAN_PATH, {"--pedantic", "--display-info", "--fail-on", "error,warning", deb}, "", "", {}, 300});
  EXPECT_EQ(lint.status, 0) << lint.output << lint.errors;
  for (const char* tag : {"hardening-", "unused-override", "mismatched-override"})
    EXPECT_EQ(lint.output.find(tag), std::string::npos) << lint.output;
}

}  // namespace
