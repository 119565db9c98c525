// Reproducible archives: the same tree gives the same bytes whatever its
// files' times (under SOURCE_DATE_EPOCH) and the order they were made in; and
// choosing what goes in, with --exclude and -T lists.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "e2e_common.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

class Reproducible : public E2e {
 protected:
  // kivpack run in the folder rel_cwd of the scratch folder.
  ProgramResult RunPack(const std::vector<std::string>& args, const Env& env = {}, const std::string& rel_cwd = "",
                        const std::string& input = "") const {
    return Run(KIVPACK_PATH, args, rel_cwd, input, env);
  }

  // The names that kivpack -v listed, without the closing line.
  static std::vector<std::string> Listed(const std::string& output) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < output.size();) {
      std::size_t end = std::min(output.find('\n', i), output.size());
      std::string line = output.substr(i, end - i);
      i = end + 1;
      if (!line.empty() && line.find(" packed into ") == std::string::npos) names.push_back(line);
    }
    return names;
  }

  // The same files under rel, made in the order given, each with its mode and
  // the time mtime; the folders get the time of their making.
  void MakeTree(const std::string& rel, const std::vector<std::string>& order, time_t mtime) const {
    for (const std::string& name : order) {
      Put(rel + "/" + name, "the text of " + name + "\n" + Noise(3000, static_cast<unsigned>(name.size())), mtime);
      chmod(Path(rel + "/" + name).c_str(), name.find(".sh") != std::string::npos ? 0755 : 0644);
    }
  }
};

const std::vector<std::string> tree_files = {"zeta.txt", "alpha.txt", "B.txt", "docs/readme", "docs/z/last.txt",
                                             "docs/a/first.txt", "run.sh", "\xC3\xA9t\xC3\xA9.txt", "_under"};

// Two copies of a tree, made in other orders at other times, both later than
// SOURCE_DATE_EPOCH: byte for byte the same archive, whatever the options.
TEST_F(Reproducible, SameTreeGivesTheSameBytes) {
  MakeTree("a/tree", tree_files, 1700000000);
  std::vector<std::string> reversed(tree_files.rbegin(), tree_files.rend());
  MakeTree("b/tree", reversed, 1800000000);
  WriteFile(Path("pass"), "secret\n");
  const Env env = {{"SOURCE_DATE_EPOCH", "1650000000"}, {"TZ", "UTC"}};
  const std::vector<std::vector<std::string>> option_sets = {
      {}, {"--sfx"}, {"--no-solid", "--level", "1"}, {"--password-file", "../pass"}, {"--volume-size", "20k"}};
  for (const auto& options : option_sets) {
    std::string shown;
    for (const std::string& o : options) shown += o + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-q", "../out.exe", "tree"});
    std::vector<std::string> first_volumes;
    for (const char* side : {"a", "b"}) {
      ProgramResult r = RunPack(args, env, side);
      ASSERT_EQ(r.status, 0) << r.errors;
      std::vector<std::string> volumes;
      for (const std::string& name : ListTree(dir))
        if (name.rfind("out.", 0) == 0) volumes.push_back(ReadFile(Path(name)));
      for (const std::string& name : ListTree(dir))
        if (name.rfind("out.", 0) == 0) unlink(Path(name).c_str());
      if (first_volumes.empty()) {
        first_volumes = volumes;
        ASSERT_FALSE(volumes.empty());
      } else {
        ASSERT_EQ(volumes.size(), first_volumes.size());
        for (std::size_t v = 0; v < volumes.size(); v++) EXPECT_TRUE(volumes[v] == first_volumes[v]) << "volume " << v;
      }
    }
    if (!options.empty() && options[0] == "--volume-size") {
      EXPECT_GE(first_volumes.size(), 2u);
    }
  }
  // The entries in the byte order of their names, whatever the order of the
  // folder (on some file systems that of creation) and the locale.
  ProgramResult r = RunPack({"-v", "../listed", "tree"}, {{"LC_ALL", "C.UTF-8"}}, "b");
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(Listed(r.output),
            (std::vector<std::string>{"tree", "tree/B.txt", "tree/_under", "tree/alpha.txt", "tree/docs",
                                      "tree/docs/a", "tree/docs/a/first.txt", "tree/docs/readme", "tree/docs/z",
                                      "tree/docs/z/last.txt", "tree/run.sh", "tree/zeta.txt",
                                      "tree/\xC3\xA9t\xC3\xA9.txt"}));
  // Without the variable the times differ, and so do the archives: the test
  // above would see a time that slipped through.
  for (const char* side : {"a", "b"}) {
    ProgramResult r = Run("/usr/bin/env", {"-u", "SOURCE_DATE_EPOCH", KIVPACK_PATH, "-q", std::string("../") + side + ".kiv", "tree"},
                          side, "", {{"TZ", "UTC"}});
    ASSERT_EQ(r.status, 0) << r.errors;
  }
  EXPECT_FALSE(ReadFile(Path("a.kiv")) == ReadFile(Path("b.kiv")));
}

// A later time is clamped to SOURCE_DATE_EPOCH, an earlier one kept; what
// the self-extractor sets again is that time.
TEST_F(Reproducible, SourceDateEpochClampsLaterTimesOnly) {
  Put("data/new.txt", "new", 1800000000);
  Put("data/old.txt", "old", 1500000000);
  const Env env = {{"SOURCE_DATE_EPOCH", "1650000000"}, {"TZ", "UTC"}};
  ProgramResult r = RunPack({"--sfx", "setup", "data"}, env);
  ASSERT_EQ(r.status, 0) << r.errors;
  r = Run(Path("setup"), {}, "out", "", {{"TZ", "UTC"}});
  ASSERT_EQ(r.status, 0) << r.output;
  struct stat st;
  ASSERT_EQ(stat(Path("out/data/new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1650000000);
  ASSERT_EQ(stat(Path("out/data/old.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1500000000);
}

TEST_F(Reproducible, InvalidSourceDateEpochIsAnError) {
  Put("data/a.txt", "a");
  for (const char* value : {"", "abc", "-1", "+5", "1.5", "12 ", " 12", "1e9", "99999999999999999999"}) {
    SCOPED_TRACE(std::string("'") + value + "'");
    ProgramResult r = RunPack({"setup", "data"}, {{"SOURCE_DATE_EPOCH", value}});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.errors,
              std::string("kivpack: SOURCE_DATE_EPOCH: \"") + value + "\" is not a number of seconds since 1970 (digits only)\n");
    EXPECT_FALSE(Exists(Path("setup")));
  }
  EXPECT_EQ(RunPack({"setup", "data"}, {{"SOURCE_DATE_EPOCH", "0"}}).status, 0);
}

TEST_F(Reproducible, ExcludePatterns) {
  for (const char* name : {"data/a.txt", "data/a.o", "data/src/b.c", "data/src/b.o", "data/build/x.bin",
                           "data/build/sub/y.txt", "data/docs/build/z.txt", "data/.git/config", "data/[x].txt"})
    Put(name, name);
  const std::vector<std::string> all = {"data",          "data/.git",      "data/.git/config",      "data/[x].txt",
                                        "data/a.o",      "data/a.txt",     "data/build",            "data/build/sub",
                                        "data/build/sub/y.txt", "data/build/x.bin", "data/docs", "data/docs/build",
                                        "data/docs/build/z.txt", "data/src", "data/src/b.c", "data/src/b.o"};
  const struct {
    std::vector<std::string> args;  // --exclude patterns and PATHs
    std::vector<std::string> left_out;
  } cases[] = {
      // No '/': any component's name, at any depth, a folder with all below.
      {{"--exclude", "*.o", "data"}, {"data/a.o", "data/src/b.o"}},
      {{"--exclude", "build", "data"},
       {"data/build", "data/build/sub", "data/build/sub/y.txt", "data/build/x.bin", "data/docs/build",
        "data/docs/build/z.txt"}},
      {{"--exclude", ".git", "data"}, {"data/.git", "data/.git/config"}},
      {{"--exclude", "[ab].*", "data"}, {"data/a.o", "data/a.txt", "data/src/b.c", "data/src/b.o"}},
      {{"--exclude", "\\[x\\].txt", "data"}, {"data/[x].txt"}},
      {{"--exclude", "b", "data"}, {}},  // a whole component, not a part of one
      // Repeatable.
      {{"--exclude", "*.o", "--exclude", "src", "data"}, {"data/a.o", "data/src", "data/src/b.c", "data/src/b.o"}},
      // With '/': the whole stored name, from its start.
      {{"--exclude", "data/build", "data"},
       {"data/build", "data/build/sub", "data/build/sub/y.txt", "data/build/x.bin"}},
      {{"--exclude", "build/x.bin", "data"}, {}},
      {{"--exclude", "./data/build/", "data"},
       {"data/build", "data/build/sub", "data/build/sub/y.txt", "data/build/x.bin"}},
      {{"--exclude", "data/src/*", "data"}, {"data/src/b.c", "data/src/b.o"}},
      // '*' matches '/' too, as in tar.
      {{"--exclude", "data/*.txt", "data"},
       {"data/[x].txt", "data/a.txt", "data/build/sub/y.txt", "data/docs/build/z.txt"}},
      // A PATH is matched too, and what lies below a folder left out.
      {{"--exclude", "data/build", "data/build/sub", "data/a.txt"}, {}},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = {"-v", "--level", "0", "setup"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramResult r = RunPack(args);
    ASSERT_EQ(r.status, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    std::vector<std::string> expected;
    if (c.args.back() == "data") {
      for (const std::string& name : all)
        if (std::find(c.left_out.begin(), c.left_out.end(), name) == c.left_out.end()) expected.push_back(name);
    } else {
      expected = {"data/a.txt"};  // data/build/sub lies below data/build
    }
    EXPECT_EQ(Listed(r.output), expected);
  }
  // Everything left out: no archive.
  unlink(Path("setup").c_str());
  ProgramResult r = RunPack({"--exclude", "data", "setup", "data"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "kivpack: nothing to pack; no archive written\n");
  EXPECT_FALSE(Exists(Path("setup")));
}

// -T: a list in a file or on standard input, one path a line; empty lines
// and CRs before the LF do not count, and a line is a path even when it
// begins with '-'.  Its paths stand where -T stands among the PATHs.
TEST_F(Reproducible, PathsFromAList) {
  for (const char* name : {"first.txt", "-dash.txt", "list one.txt", "d/in.txt", "last.txt"}) Put(name, name);
  WriteFile(Path("list"), "-dash.txt\r\n\r\nlist one.txt\n\nd\n");
  const std::vector<std::string> expected = {"first.txt", "-dash.txt", "list one.txt", "d", "d/in.txt", "last.txt"};
  ProgramResult r = RunPack({"-v", "setup", "first.txt", "-T", "list", "last.txt"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(Listed(r.output), expected);

  r = RunPack({"-v", "--files-from", "-", "setup", "last.txt"}, {}, "", "first.txt\n-dash.txt\nlist one.txt\r\nd");
  ASSERT_EQ(r.status, 0) << r.errors;
  std::vector<std::string> from_stdin = expected;
  EXPECT_EQ(Listed(r.output), from_stdin);

  // The list alone is enough; an empty one and no PATH is not.
  r = RunPack({"-v", "setup", "-T", "list"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(Listed(r.output), (std::vector<std::string>{"-dash.txt", "list one.txt", "d", "d/in.txt"}));
  WriteFile(Path("empty"), "\n\r\n");
  r = RunPack({"setup.new", "-T", "empty"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "kivpack: no PATH to pack: the -T lists name none\n");
  r = RunPack({"setup.new", "-T", "missing"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "kivpack: missing: No such file or directory\n");
  r = RunPack({"setup.new", "-T", "list", "-T", "nothing-there"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "kivpack: nothing-there: No such file or directory\n");
  // Standard input cannot give both the list and the password.
  r = RunPack({"--password-file", "-", "setup.new", "-T", "-"}, {}, "", "secret\nfirst.txt\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "kivpack: standard input can be read once only: give one of -T - and --password-file -\n");
  EXPECT_FALSE(Exists(Path("setup.new")));
}

}  // namespace
