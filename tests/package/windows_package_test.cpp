// The Windows package, kivsfx-VERSION-windows.zip, as a Windows user gets it:
// listed and unpacked with unzip, its kivpack.exe run from the unpacked folder
// under wine64 with no --module, so that it must find the kivsfx.exe beside
// it; and made again from the same inputs, byte for byte the same.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "win32/wine_session.h"

namespace {

const std::string Folder = "kivsfx-" KIV_VERSION "-windows/";

class WindowsPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    KIV_NEEDS_TOOL(Exists(WINDOWS_PACKAGE_PATH), "no Windows package: it needs both MinGW-w64 cross compilers");
    KIV_NEEDS_TOOL(Exists(UNZIP_PATH), "needs unzip");
    dir = MakeTempDir();
  }
  void TearDown() override {
    if (!dir.empty()) RemoveTree(dir);
  }

  std::string Path(const std::string& rel) const { return dir + "/" + rel; }

  std::string dir;
};

// Text as the package holds it: every line ended by CR LF.
std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// One test for the contents and for both programs at work, so that the zip
// is unpacked once.
TEST_F(WindowsPackage, HoldsBothProgramsWhichFindEachOther) {
  ProgramResult list = RunProgram({UNZIP_PATH, {"-Z1", WINDOWS_PACKAGE_PATH}, "", "", {}});
  ASSERT_EQ(list.status, 0) << list.errors;
  std::string expected;
  for (const char* name : {"", "kivpack.exe", "kivsfx.exe", "README.md", "LICENSE.txt", "windows.md", "kivpack.txt",
                           "kivsfx.txt"})
    expected += Folder + name + "\n";
  ASSERT_EQ(list.output, expected);
  ProgramResult unzip = RunProgram({UNZIP_PATH, {"-q", WINDOWS_PACKAGE_PATH, "-d", Path("unpacked")}, "", "", {}});
  ASSERT_EQ(unzip.status, 0) << unzip.errors;
  const std::string unpacked = Path("unpacked/" + Folder);

  // The 32-bit module that ships, and the 64-bit packer.
  const std::string module = ReadFile(unpacked + "kivsfx.exe");
  EXPECT_EQ(module, ReadFile(WIN32_MODULE_PATH)) << "kivsfx.exe is not the build's i686 module";
  EXPECT_EQ(ReadFile(unpacked + "kivpack.exe"), ReadFile(WIN64_PACKER_PATH)) << "kivpack.exe is not the x86_64 build's";
  for (const auto& [name, source] : {std::pair{"README.md", "README.md"}, {"LICENSE.txt", "LICENSE"},
                                     {"windows.md", "docs/windows.md"}})
    EXPECT_TRUE(ReadFile(unpacked + name) == Crlf(ReadFile(PROJECT_SOURCE_PATH "/" + std::string(source))))
        << name << " is not " << source << " with CR LF line ends";
  // The manual pages as plain text: no escape sequence or overstruck letter,
  // and kivpack's says where kivpack.exe finds the module.
  for (const auto& [name, title] : {std::pair{"kivpack.txt", "KIVPACK(1)"}, {"kivsfx.txt", "KIVSFX(1)"}}) {
    SCOPED_TRACE(name);
    const std::string page = ReadFile(unpacked + name);
    EXPECT_TRUE(page.starts_with(title)) << page.substr(0, 80);
    EXPECT_NE(page.find("kivsfx " KIV_VERSION), std::string::npos);
    EXPECT_EQ(page.find_first_of("\x1b\b"), std::string::npos);
    std::string lf = page;
    std::erase(lf, '\r');
    EXPECT_EQ(Crlf(lf), page) << "a line not ended by CR LF";
  }
  EXPECT_NE(ReadFile(unpacked + "kivpack.txt").find("./kivsfx.exe"), std::string::npos);

  // kivpack.exe as a user runs it from the unpacked folder: it makes
  // programs for Windows, with the module beside it.
  const WindowsBuild& build = Win64Build();
  KIV_NEEDS_WINE(build);
  ASSERT_NO_FATAL_FAILURE(StartWine());
  mkdir(Path("data").c_str(), 0755);
  mkdir(Path("data/sub").c_str(), 0755);
  std::string numbers;
  for (int i = 0; i < 3000; i++) numbers += std::to_string(i * 7919 % 10007) + "\n";
  WriteFile(Path("data/sub/numbers.txt"), numbers);
  WriteFile(Path("data/readme.txt"), "read me\r\n");
  ProgramResult pack = RunUnderWine(build, unpacked + "kivpack.exe", {"--sfx", "setup.exe", "data"}, dir);
  ASSERT_EQ(pack.status, 0) << pack.output << pack.errors;
  EXPECT_EQ(ReadFile(Path("setup.exe")).substr(0, module.size()), module) << "not the module beside kivpack.exe";
  ProgramResult test = RunUnderWine(build, unpacked + "kivpack.exe", {"-t", "setup.exe"}, dir);
  EXPECT_EQ(test.status, 0) << test.output << test.errors;
  EXPECT_NE(test.output.find("\nAll OK"), std::string::npos) << test.output;
  EXPECT_NE(test.output.find("numbers.txt"), std::string::npos) << test.output;
}

// The script that the build runs, run again on the same inputs elsewhere
// and later: the files' times, modes and owners and the folder it works in
// make no difference.
TEST_F(WindowsPackage, SameInputsMakeTheSameBytes) {
  ProgramResult again = RunProgram({CMAKE_PATH,
                                    {"-DINPUTS=" WINDOWS_PACKAGE_INPUTS_PATH, "-DOUTPUT=" + Path("again.zip"), "-P",
                                     WINDOWS_PACKAGE_SCRIPT_PATH},
                                    "", "", {}});
  ASSERT_EQ(again.status, 0) << again.output << again.errors;
  EXPECT_TRUE(ReadFile(Path("again.zip")) == ReadFile(WINDOWS_PACKAGE_PATH)) << "the zip differs";
  EXPECT_EQ(ListTree(dir), std::vector<std::string>{"again.zip"}) << "the script left its scratch folder";
}

}  // namespace
