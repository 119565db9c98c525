// kivpack used as a careless user would: an output among the inputs, a disk
// that fills up, a FIFO or a device as output, FIFOs, sockets, devices and
// dangling links among the inputs, files that grow while they are read or are
// too large, volume names running out; and what it shows.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "e2e_common.h"

namespace {

class Packer : public E2e {
 protected:
  ProgramResult RunPack(const std::vector<std::string>& args,
                        const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    return Run(KIVPACK_PATH, args, "", "", env);
  }

  // Text that packs, made quickly: numbered lines of a few words.
  static std::string Lines(std::size_t size, int seed) {
    static const char* const words[] = {"archive ", "volume ", "entry ", "window ", "table ", "stream "};
    std::string text;
    for (unsigned k = 0; text.size() < size; k++)
      text += std::to_string(k * 7919u % 1000u + static_cast<unsigned>(seed)) + " " + words[k % 6] +
              words[(k / 6 + static_cast<unsigned>(seed)) % 6] + "\n";
    text.resize(size);
    return text;
  }

  // Names in the scratch folder left by kivpack's temporary files.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> left;
    for (const std::string& name : ListTree(dir))
      if (name.find(".kivpack-") != std::string::npos) left.push_back(name);
    return left;
  }
};


TEST_F(Packer, OutputThatIsAnInputIsRefused) {
  Put("notes.txt", "mes notes");
  ASSERT_EQ(symlink("notes.txt", Path("link").c_str()), 0);
  const std::vector<std::vector<std::string>> calls = {
      {"notes.txt", "notes.txt"}, {"./notes.txt", "notes.txt"}, {"link", "notes.txt"}, {"notes.txt", "link"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    ProgramResult r = RunPack(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find(": is the output; an archive cannot hold itself"), std::string::npos) << r.errors;
    EXPECT_EQ(ReadFile(Path("notes.txt")), "mes notes");
  }
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Packer, OutputInsideAnInputTreeIsPassedOver) {
  Put("data/a.txt", "a");
  Put("data/setup", "an old program");
  ProgramResult r = RunPack({"--sfx", "-v", "data/setup", "data"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.output.substr(0, r.output.find("data/setup:")), "data\ndata/a.txt\n");
  EXPECT_NE(r.errors.find("kivpack: data/setup: is the output, not packed"), std::string::npos) << r.errors;
  r = Run(Path("data/setup"), {}, "out");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"data/", "data/a.txt"}));
}

TEST_F(Packer, NamesReachTheTerminalWithoutControls) {
  Put("data/a\033[31mred", "a");
  Put("data/b\xC2\x9B" "2Jc", "b");
  Put("data/c\x9B" "31md", "c");  // the 8-bit CSI, a byte that forms no UTF-8 character
  ProgramResult r = RunPack({"-v", "setup", "data"});
  ASSERT_EQ(r.status, 0) << r.errors;
  EXPECT_NE(r.output.find("data/a?[31mred\ndata/b?2Jc\ndata/c?31md\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find('\033'), std::string::npos);
  EXPECT_EQ(r.output.find("\x9B"), std::string::npos);
}

TEST_F(Packer, FailureLeavesTheFileThatStoodThere) {
  Put("data/big.bin", Noise(300000, 1));
  Put("setup", "precious");
  chmod(Path("setup").c_str(), 0640);
  // Files may grow to 100 blocks of 512 bytes: a disk that fills up.
  ProgramResult r = Run("/bin/sh",
                        {"-c", "ulimit -f 100 && trap '' XFSZ && exec \"$0\" \"$@\"", KIVPACK_PATH, "--sfx", "--level",
                         "0", "setup", "data"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("File too large"), std::string::npos) << r.errors;
  EXPECT_TRUE(ReadFile(Path("setup")) == "precious");
  struct stat st;
  ASSERT_EQ(stat(Path("setup").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_TRUE(Leftovers().empty());
  // Where it succeeds, the program takes the file's place, executable.
  r = RunPack({"--sfx", "setup", "data"});
  ASSERT_EQ(r.status, 0) << r.errors;
  ASSERT_EQ(stat(Path("setup").c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(Run(Path("setup"), {"-t"}).status, 0);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Packer, CtrlCLeavesNothingBehind) {
  Put("data/a.txt", Lines(4u << 20, 7));
  Put("setup", "precious");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.c_str()) == 0) execl(KIVPACK_PATH, KIVPACK_PATH, "-q", "--level", "5", "setup", "data", nullptr);
    _exit(127);
  }
  for (int i = 0; i < 500 && Leftovers().empty(); i++) usleep(10000);
  EXPECT_FALSE(Leftovers().empty()) << "no temporary file seen";
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(Leftovers().empty());
  EXPECT_TRUE(ReadFile(Path("setup")) == "precious");
}

#if !defined(__SANITIZE_ADDRESS__)
// (The sanitizers reserve far more address space than this limit.)
TEST_F(Packer, LackOfMemoryLeavesNothingBehind) {
  Put("data/a.txt", Lines(1u << 20, 8));
  ProgramResult r = Run("/bin/sh", {"-c", "ulimit -v 20000 && exec \"$0\" \"$@\"", KIVPACK_PATH, "setup", "data"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "kivpack: not enough memory\n");
  EXPECT_FALSE(Exists(Path("setup")));
  EXPECT_TRUE(Leftovers().empty());
}
#endif

// A FIFO (like a device) is written in place; when packing fails (here the
// reader goes away) it is left there, neither removed nor changed.
TEST_F(Packer, FifoOutputIsWrittenInPlaceAndKept) {
  Put("data/a.txt", Lines(100000, 1));
  Put("data/b.bin", Noise(200000, 2));
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "reader gone" : "written");
    std::string received;
    std::thread reader([&] {
      int fd = open(Path("pipe").c_str(), O_RDONLY);
      char buffer[4096];
      ssize_t n;
      while (fd >= 0 && (!fail || received.empty()) && (n = read(fd, buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(n));
      if (fd >= 0) close(fd);
    });
    ProgramResult r = RunPack({"--level", "0", "pipe", "data"});
    reader.join();
    EXPECT_EQ(r.status, fail ? 2 : 0) << r.errors;
    if (fail) {
      EXPECT_NE(r.errors.find("Broken pipe"), std::string::npos) << r.errors;
    }
    EXPECT_EQ(received.compare(0, 4, "Kiv!"), 0);
    if (!fail) {
      EXPECT_GT(received.size(), 300000u);
    }
    struct stat st;
    ASSERT_EQ(lstat(Path("pipe").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  EXPECT_TRUE(Leftovers().empty());
}

// A FIFO, a socket, a device (here through a link to /dev/null) and a link
// that leads nowhere: the format stores none of them.  Each is named, the
// rest is packed, and the status is 1.  Nothing opens the FIFO, which would
// wait for a writer that never comes: the run ends well before its deadline.
TEST_F(Packer, SpecialFilesInATreeArePassedOver) {
  Put("data/a.txt", "a");
  Put("data/sub/b.txt", "b");
  ASSERT_EQ(mkfifo(Path("data/fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink("nowhere", Path("data/dangling").c_str()), 0);
  ASSERT_EQ(symlink("/dev/null", Path("data/null").c_str()), 0);
  struct sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  ASSERT_LT(Path("data/sock").size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, Path("data/sock").c_str());
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  ASSERT_EQ(bind(sock, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
  close(sock);  // the socket's file stays

  for (const char* quiet : {"-v", "-q"}) {
    SCOPED_TRACE(quiet);
    ProgramCall call{KIVPACK_PATH, {"--sfx", quiet, "setup", "data"}, dir, "", {}};
    call.deadline_seconds = 20;
    ProgramResult r = RunProgram(call);
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_EQ(r.errors,
              "kivpack: data/dangling: a link that leads nowhere is not stored\n"
              "kivpack: data/fifo: a FIFO is not stored\n"
              "kivpack: data/null: a character device is not stored\n"
              "kivpack: data/sock: a socket is not stored\n"
              "kivpack: 4 files not stored (named above); the archive holds the rest\n");
    RemoveTree(Path("out"));
    r = Run(Path("setup"), {}, "out");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"data/", "data/a.txt", "data/sub/", "data/sub/b.txt"}));
  }
  struct stat st;
  ASSERT_EQ(lstat(Path("data/fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Named as a PATH, such a file is refused in the same words; the run goes on
// with the other PATHs, and with none left it fails and writes nothing.
TEST_F(Packer, SpecialFileGivenAsAPathIsRefused) {
  Put("a.txt", "a");
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ProgramCall call{KIVPACK_PATH, {"-q", "--sfx", "setup", "fifo", "a.txt"}, dir, "", {}};
  call.deadline_seconds = 20;
  ProgramResult r = RunProgram(call);
  EXPECT_EQ(r.status, 1) << r.errors;
  EXPECT_EQ(r.errors,
            "kivpack: fifo: a FIFO is not stored\n"
            "kivpack: 1 file not stored (named above); the archive holds the rest\n");
  r = Run(Path("setup"), {}, "out");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"a.txt"}));

  call.args = {"-q", "other", "fifo", "/dev/null"};
  r = RunProgram(call);
  EXPECT_EQ(r.status, 2) << r.errors;
  EXPECT_EQ(r.errors,
            "kivpack: fifo: a FIFO is not stored\n"
            "kivpack: /dev/null: a character device is not stored\n"
            "kivpack: nothing to pack; no archive written\n");
  EXPECT_FALSE(Exists(Path("other")));
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(Packer, FileThatGrowsWhileReadIsReported) {
  const std::string log = Lines(200000, 3);
  Put("data/app.log", log);
  Put("data/other.txt", "other");
  for (const char* solid : {"--no-solid", "--solid"}) {
    SCOPED_TRACE(solid);
    ProgramResult r = RunPack({"--sfx", solid, "setup", "data"},
                              {{"LD_PRELOAD", FAULT_SHIM_PATH}, {"KIVTEST_GROWING", "app.log"},
                               {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.errors.find("kivpack: data/app.log: changed while it was read; the archive holds what was read\n"),
              std::string::npos)
        << r.errors;
    EXPECT_NE(r.errors.find("1 file changed while read"), std::string::npos) << r.errors;
    // What was read is whole and sound: the file as it was found.
    RemoveTree(Path("out"));
    r = Run(Path("setup"), {}, "out");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ReadFile(Path("out/data/app.log")) == log);
    WriteFile(Path("data/app.log"), log);  // as it was, for the next round
    struct utimbuf t = {1700000000, 1700000000};
    utime(Path("data/app.log").c_str(), &t);
  }
}

TEST_F(Packer, FilesTooLargeForAnEntryAreNamed) {
  const struct {
    std::uint64_t size;
    const char* says;
  } cases[] = {{std::uint64_t{4} << 30, "data/huge.bin: 4 GiB or more; an entry of a Kiv archive holds less"},
               {std::uint64_t{2} << 30, "data/huge.bin: 2 GiB or more; the self-extractor unpacks entries of less than 2 GiB"}};
  Put("data/a.txt", "a");
  for (const auto& c : cases) {
    // Sparse: no disk is used.
    int fd = open(Path("data/huge.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(c.size)), 0);
    close(fd);
    ProgramResult r = RunPack({"setup", "data"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.errors.find(c.says), std::string::npos) << r.errors;
    EXPECT_FALSE(Exists(Path("setup")));
  }
  ProgramResult r = RunPack({"--volume-size", "3G", "setup", "data/a.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("--volume-size: a volume holds less than 2 GiB"), std::string::npos) << r.errors;
}

// Past z99 the derived names would hold other characters, in the end a
// separator: the set stops with a clear word and leaves nothing.
TEST_F(Packer, VolumeNamesRunningOutStopThePacking) {
  Put("data/big.bin", Noise(700000, 4));
  ProgramResult r = RunPack({"--level", "0", "--volume-size", "400", "set.exe", "data"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.errors.find("set.z99: no name left for the next volume, after 1601 volumes; choose a larger --volume-size"),
            std::string::npos)
      << r.errors;
  EXPECT_EQ(ListTree(dir), (std::vector<std::string>{"data/", "data/big.bin"}));
}

// Chains of a solid archive, and entries of another, are packed side by
// side; the archive must not depend on how many threads did it.
TEST_F(Packer, ThreadsDoNotChangeTheArchive) {
  for (int i = 0; i < 6; i++) Put("data/f" + std::to_string(i) + ".txt", Lines(3u << 20, i));
  Put("data/noise.bin", Noise(300000, 5));
  for (const char* solid : {"--solid", "--no-solid"}) {
    SCOPED_TRACE(solid);
    Pack({"--sfx", solid, "--level", "1", "--threads", "1", "one", "data"});
    Pack({"--sfx", solid, "--level", "1", "--threads", "3", "three", "data"});
    EXPECT_TRUE(ReadFile(Path("one")) == ReadFile(Path("three")));
    RemoveTree(Path("out"));
    ProgramResult r = Run(Path("three"), {}, "out");
    EXPECT_EQ(r.status, 0) << r.output;
    for (int i = 0; i < 6; i++) EXPECT_TRUE(ReadFile(Path("out/data/f" + std::to_string(i) + ".txt")) == Lines(3u << 20, i));
    EXPECT_TRUE(ReadFile(Path("out/data/noise.bin")) == Noise(300000, 5));
  }
}

// The options as tar, gzip and xz take theirs: grouped, abbreviated, with
// '=' or the value apart; the archive is the same.
TEST_F(Packer, EveryFormOfTheOptionsPacksTheSameArchive) {
  Put("data/a.txt", Lines(50000, 1));
  Put("data/b.txt", Lines(20000, 2));
  Pack({"--quiet", "--no-solid", "--level", "5", "apart.kiv", "data"});
  ProgramResult r = RunPack({"--no-s", "-vq", "short.kiv", "--lev=5", "data"});
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(ReadFile(Path("apart.kiv")) == ReadFile(Path("short.kiv")));
  r = RunPack({"--lev=9", "bad.kiv", "data"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "kivpack: --level takes 0 to 5\n");
}

// A progress line on a terminal, cleared at the end; nothing of it
// elsewhere.  -q leaves only errors.
TEST_F(Packer, ProgressOnATerminalOnly) {
  Put("data/a.txt", Lines(2u << 20, 6));
  ProgramResult r = RunInTerminal({KIVPACK_PATH, {"--level", "5", "setup", "data"}, dir, "", {}}, {});
  EXPECT_EQ(r.status, 0) << r.output;
  std::size_t line = r.output.find(" of 2.1 MB ");
  EXPECT_NE(line, std::string::npos) << r.output;
  std::size_t summary = r.output.find("setup: 2 entries, 2097152 bytes packed into ");
  EXPECT_NE(summary, std::string::npos) << r.output;
  EXPECT_NE(r.output.find("\r\033[K", line), std::string::npos);
  EXPECT_LT(r.output.rfind("\r\033[K"), summary);
  EXPECT_NE(r.output.find(" left"), std::string::npos);

  r = RunPack({"--level", "5", "setup", "data"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.output.find("setup: 2 entries, 2097152 bytes packed into "), 0u) << r.output;
  r = RunInTerminal({KIVPACK_PATH, {"-q", "--level", "5", "setup", "data"}, dir, "", {}}, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
}

// A link to a folder on the way down leads into the walk again: it is named
// and left out, and the rest is packed once.  A link to a folder beside it is
// no loop and is packed as what it leads to.
TEST_F(Packer, LinksToAFolderAboveAreLeftOut) {
  Put("src/a.txt", "a");
  Put("src/docs/d.txt", "d");
  Put("other/o.txt", "o");
  ASSERT_EQ(symlink("..", Path("src/docs/parent").c_str()), 0);
  ASSERT_EQ(symlink(".", Path("src/docs/self").c_str()), 0);
  ASSERT_EQ(symlink(Path("src").c_str(), Path("src/docs/top").c_str()), 0);
  ASSERT_EQ(symlink("../other", Path("src/beside").c_str()), 0);
  ProgramResult r = RunPack({"-q", "--sfx", "setup", "src"});
  EXPECT_EQ(r.status, 1) << r.errors;
  EXPECT_EQ(r.errors,
            "kivpack: src/docs/parent: a link to a folder above it (a loop) is not stored\n"
            "kivpack: src/docs/self: a link to a folder above it (a loop) is not stored\n"
            "kivpack: src/docs/top: a link to a folder above it (a loop) is not stored\n"
            "kivpack: 3 files not stored (named above); the archive holds the rest\n");
  r = Run(Path("setup"), {}, "out");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(ListTree(Path("out")), (std::vector<std::string>{"src/", "src/a.txt", "src/beside/", "src/beside/o.txt",
                                                              "src/docs/", "src/docs/d.txt"}));
}

// Names the archive cannot give back as they are.  '\' separates folders in
// stored names, for every module: such a file is left out.  For a Windows
// module (any program that starts with "MZ"), a name outside code page 850
// is left out with all below it, and a name that Windows refuses is packed
// with a warning.  Every such name is told, the rest is packed, status 1.
TEST_F(Packer, NamesThatCannotComeBackAreNamed) {
  Put("src/a\\b.txt", "backslash");
  Put("src/\xCE\xA9mega.txt", "omega");  // Greek capital omega
  Put("src/\xCE\xA9" "dir/in.txt", "below omega");
  Put("src/aux.txt", "aux");
  Put("src/c:d.txt", "colon");
  Put("src/dot.", "dot");
  Put("src/CON/x.txt", "below a device name");
  Put("src/caf\xC3\xA9.txt", "in code page 850");
  Put("src/plain.txt", "plain");
  PutProgram("fake.exe", "MZ" + std::string(200, '\0'));
  const std::string backslash = "kivpack: src/a\\b.txt: not stored: its name holds '\\', which the archive reads as a "
                                "folder separator\n";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string errors;
    std::vector<std::string> listed;
    const char* entries;
  } cases[] = {
      {"POSIX",
       {"-q", "x.kiv", "src"},
       backslash + "kivpack: 1 file not stored (named above); the archive holds the rest\n",
       {"src\\CON\\x.txt", "src\\aux.txt", "src\\c:d.txt", "src\\dot.", "src\\\xCE\xA9mega.txt",
        "src\\\xCE\xA9" "dir\\in.txt"},
       " 11 entries"},
      {"Windows",
       {"-q", "--sfx", "--module", Path("fake.exe"), "x.exe", "src"},
       backslash +
           "kivpack: src/CON: packed, but Windows refuses the name src/CON: the Windows module will not extract it\n"
           "kivpack: src/aux.txt: packed, but Windows refuses the name src/aux.txt: the Windows module will not "
           "extract it\n"
           "kivpack: src/c:d.txt: packed, but Windows refuses the name src/c:d.txt: the Windows module will not "
           "extract it\n"
           "kivpack: src/dot.: packed, but Windows drops the trailing dots and blanks of the name src/dot.: the "
           "Windows module extracts it as src/dot\n"
           "kivpack: src/\xCE\xA9" "dir: not stored: its name has a character that code page 850, the Windows "
           "module's, cannot hold\n"
           "kivpack: src/\xCE\xA9mega.txt: not stored: its name has a character that code page 850, the Windows "
           "module's, cannot hold\n"
           "kivpack: 3 files not stored (named above); the archive holds the rest\n"
           "kivpack: 3 names that Windows refuses packed (named above): the Windows module will not extract them\n",
       {"src\\CON\\x.txt", "src\\aux.txt", "src\\c:d.txt", "src\\dot."},
       " 8 entries"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramResult r = RunPack(c.args, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.status, 1) << r.errors;
    EXPECT_EQ(r.errors, c.errors);
    r = RunPack({"--list", c.args[c.args.size() - 2]}, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    for (const std::string& name : c.listed) EXPECT_NE(r.output.find(" " + name + "\n"), std::string::npos) << name;
    // The rest is there, the name in code page 850 too; what was left out is not.
    EXPECT_NE(r.output.find(" src\\caf\xC3\xA9.txt\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" src\\plain.txt\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("b.txt"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.entries), std::string::npos) << r.output;
  }
  // With nothing left, no archive.
  ProgramResult r = RunPack({"-q", "--sfx", "--module", Path("fake.exe"), "y.exe", "src/\xCE\xA9mega.txt"});
  EXPECT_EQ(r.status, 2) << r.errors;
  EXPECT_NE(r.errors.find("kivpack: nothing to pack; no archive written\n"), std::string::npos) << r.errors;
  EXPECT_FALSE(Exists(Path("y.exe")));
  EXPECT_TRUE(Leftovers().empty());
}

// The Windows module takes a password as its console gives it, in the
// console's code page: one outside ASCII is enciphered as code page 850 has
// it, with a warning; one that code page 850 cannot hold is refused.  A POSIX
// program keeps the password's bytes as given.
TEST_F(Packer, PasswordOutsideAsciiForWindowsIsInCodePage850) {
  Put("data/a.txt", Lines(5000, 9));
  PutProgram("fake.exe", "MZ" + std::string(200, '\0'));
  WriteFile(Path("utf8"), "s\xC3\xA9" "cret pass\n");
  WriteFile(Path("cp850"), "s\x82" "cret pass\n");
  WriteFile(Path("omega"), "\xCE\xA9mega pass\n");
  const std::vector<std::string> windows = {"-q", "--sfx", "--module", Path("fake.exe")};
  const std::vector<std::string> posix = {"-q", "--sfx"};
  struct Case {
    const char* what;
    const std::vector<std::string>& pack;
    const char* file;
    const char* warning;  // nullptr: none
    int cp850_test;       // status of a test with the password in code page 850
  } cases[] = {
      {"Windows", windows, "w.exe",
       "kivpack: the password is not ASCII: the Windows program takes it as typed on a console of code page 850 only\n",
       0},
      {"POSIX", posix, "p", nullptr, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.pack;
    args.insert(args.end(), {"--password-file", Path("utf8"), c.file, "data"});
    ProgramResult r = RunPack(args);
    EXPECT_EQ(r.status, c.warning != nullptr ? 1 : 0) << r.errors;
    EXPECT_EQ(r.errors, c.warning != nullptr ? c.warning : "");
    // kivpack reads it back with the password as given when packing.
    r = RunPack({"--test", c.file, "--password-file", Path("utf8")});
    EXPECT_EQ(r.status, 0) << r.output << r.errors;
    r = RunPack({"--test", c.file, "--password-file", Path("cp850")});
    EXPECT_EQ(r.status, c.cp850_test) << r.output << r.errors;
  }
  std::vector<std::string> args = windows;
  args.insert(args.end(), {"--password-file", Path("omega"), "o.exe", "data"});
  ProgramResult r = RunPack(args);
  EXPECT_EQ(r.status, 2) << r.errors;
  EXPECT_EQ(r.errors,
            "kivpack: the password has a character that code page 850 cannot hold, and the Windows module could not "
            "take it; no archive written\n");
  EXPECT_FALSE(Exists(Path("o.exe")));
  EXPECT_TRUE(Leftovers().empty());
}

// A write that fails names the file and the system's reason.  /dev/full is
// written in place, as any device, and says the disk is full.
TEST_F(Packer, WriteErrorNamesTheFileAndTheReason) {
  Put("data/a.txt", Lines(100000, 2));
  ProgramResult r = RunPack({"-q", "--level", "0", "/dev/full", "data"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.errors, "kivpack: /dev/full: No space left on device\n");
  EXPECT_TRUE(Leftovers().empty());
}

// The closing line gives the archive's own size and ratio; the module in
// front of it is counted apart, with the program's whole size.
TEST_F(Packer, SummaryCountsTheModuleApart) {
  Put("data/a.txt", std::string(37, 'a'));
  PutProgram("module", std::string(5000, 'm'));
  struct Case {
    std::vector<std::string> args;
    const char* file;
    std::size_t module;
  } cases[] = {{{"--sfx", "--module", Path("module"), "setup", "data/a.txt"}, "setup", 5000},
               {{"x.kiv", "data/a.txt"}, "x.kiv", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ProgramResult r = RunPack(c.args);
    ASSERT_EQ(r.status, 0) << r.errors;
    const std::size_t total = ReadFile(Path(c.file)).size();
    const std::size_t archive = total - c.module;
    char ratio[32];
    std::snprintf(ratio, sizeof ratio, "%.1f", 100.0 * static_cast<double>(archive) / 37);
    std::string expected = std::string(c.file) + ": 1 entry, 37 bytes packed into " + std::to_string(archive) + " (" +
                           ratio + "%)";
    if (c.module != 0) expected += ", with the module's 5000: " + std::to_string(total) + " bytes in all";
    EXPECT_EQ(r.output.substr(0, r.output.rfind(", in ")), expected) << r.output;
  }
}

}  // namespace
