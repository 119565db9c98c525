// The fixture of the tests that run Windows programs under Wine: the
// session started, a scratch folder of the test's own, and runs of a
// Windows program or a POSIX one in a folder below it.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/process.h"
#include "win32/wine_session.h"

class Wine : public ::testing::Test {
 protected:
  void SetUp() override {
    KIV_NEEDS_WINE(*build);
    StartWine();
    dir = MakeTempDir();
  }
  void TearDown() override {
    if (!dir.empty()) RemoveTree(dir);
  }

  std::string Path(const std::string& rel) const { return dir + "/" + rel; }

  // A file, its folders made on the way; times even, as DOS times count in
  // steps of two seconds.
  void Put(const std::string& rel, const std::string& data, time_t mtime = 1600000000) const {
    PutFile(dir, rel, data, mtime);
  }

  ProgramResult RunWindows(const std::string& program, const std::vector<std::string>& args,
                           const std::string& rel_cwd, const std::string& input = "") const {
    mkdir(Path(rel_cwd).c_str(), 0755);
    return RunUnderWine(*build, program, args, Path(rel_cwd), input);
  }

  ProgramResult RunPosix(const std::string& program, const std::vector<std::string>& args,
                         const std::string& rel_cwd, const std::string& input = "") const {
    mkdir(Path(rel_cwd).c_str(), 0755);
    return RunProgram({program, args, Path(rel_cwd), input, {{"LC_ALL", "C.UTF-8"}}});
  }

  // The build whose module the test puts in front of its archives.
  const WindowsBuild* build = &Win64Build();
  std::string dir;
};
