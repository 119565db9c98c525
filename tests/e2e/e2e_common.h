// Shared ground of the end-to-end tests: a scratch folder per test, the two
// programs, and a self-extracting program made from a folder.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/process.h"

// A name as the entry lines show it: padded to 56 columns.
inline std::string Padded(const std::string& name) {
  return name + std::string(name.size() < 56 ? 56 - name.size() : 0, ' ');
}

class E2e : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveTree(dir); }

  std::string Path(const std::string& rel) const { return dir + "/" + rel; }

  // Makes the folders on the way to path, below the scratch folder.
  void MakeParents(const std::string& path) const {
    for (std::size_t i = dir.size() + 1; (i = path.find('/', i)) != std::string::npos; i++)
      mkdir(path.substr(0, i).c_str(), 0755);
  }

  // Writes a file below the scratch folder, making its folders.
  void Put(const std::string& rel, const std::string& data, time_t mtime = 1700000000) const {
    PutFile(dir, rel, data, mtime);
  }

  // kivpack with args, run in the scratch folder; the test fails when it fails.
  void Pack(const std::vector<std::string>& args, const std::string& input = "",
            const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    ProgramResult r = RunProgram({KIVPACK_PATH, args, dir, input, env});
    ASSERT_EQ(r.status, 0) << r.errors;
  }

  // Writes bytes as an executable program in the scratch folder.
  std::string PutProgram(const std::string& rel, const std::string& bytes) const {
    WriteFile(Path(rel), bytes);
    chmod(Path(rel).c_str(), 0755);
    return Path(rel);
  }

  // Runs a program of the scratch folder from the folder rel_cwd.
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args, const std::string& rel_cwd = "",
                    const std::string& input = "",
                    const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    std::string cwd = rel_cwd.empty() ? dir : Path(rel_cwd);
    MakeParents(cwd + "/");
    return RunProgram({program, args, cwd, input, env});
  }

  // Runs a program as a person without privileges runs it on their own files:
  // as the unprivileged user, when the tests run as root, with the scratch
  // folder given to that user.  Check UnprivilegedRunProblem() first.
  ProgramResult RunUnprivileged(const std::string& program, const std::vector<std::string>& args,
                                const std::string& rel_cwd, const std::string& input = "") const {
    std::string cwd = Path(rel_cwd);
    MakeParents(cwd + "/");
    GiveToUnprivilegedUser(dir);
    ProgramCall call{program, args, cwd, input, {}};
    call.unprivileged = true;
    return RunProgram(call);
  }

  std::string dir;
};
