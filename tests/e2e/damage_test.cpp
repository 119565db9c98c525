// Damaged and truncated self-extracting programs: kivsfx -t on small archives
// made by kivpack (stored, packed, solid, audio, encrypted, split over two
// volumes), cut at every byte of the archive and, one run each, with every
// byte of the archive inverted.  Whatever the damage, every run ends soon
// (a watchdog kills a run after 5 s, which fails the test), with one of the
// statuses of a test run, with nothing on standard error (where a sanitizer
// would report), with only messages on standard output, and without
// creating anything in its folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "archive/format.h"
#include "e2e_common.h"
#include "support/wav.h"

namespace {

// How each sample is packed; `split` adds a volume size that leaves a few
// hundred bytes of archive in each of two volumes.
struct Sample {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> paths;
  std::string answers;  // standard input of kivsfx -t
  bool split = false;
};

// Test logs name the sample rather than dumping its bytes.
void PrintTo(const Sample& sample, std::ostream* out) { *out << sample.name; }

// An 8-bit stereo sweep with a little noise, which defeats LZ matches: the
// packer codes it with an audio table set.
std::string Sweep(int frames) {
  std::string samples;
  std::uint32_t x = 1;
  auto noise = [&x] {
    x = x * 1103515245u + 12345u;
    return static_cast<int>((x >> 16) % 81) - 40;
  };
  double phase = 0;
  for (int i = 0; i < frames; i++) {
    phase += 2 * std::numbers::pi * (300 + 0.4 * i) / 8000;
    for (double value : {9000 * std::sin(phase), 7000 * std::sin(0.5 * phase + 1)})
      samples += static_cast<char>((static_cast<int>(value / 256) + 128 + noise() / 16) & 0xFF);
  }
  return WavFile(2, 8000, 8, samples);
}

// A few hundred bytes of archive each: every one of them costs two runs.
const Sample samples[] = {
    {"Stored", {"--level", "0"}, {"s"}, ""},
    {"Packed", {"--no-solid", "--level", "3"}, {"p/texte.txt"}, ""},
    {"Solid", {"--solid", "--level", "5"}, {"p"}, ""},
    {"Audio", {"--level", "5"}, {"a/son.wav"}, ""},
    // Not solid: the second entry asks whether to keep the password.
    {"Encrypted", {"--no-solid", "--level", "3", "--password-file", "pass"}, {"p"}, "mot de passe\no\n"},
    {"Volumes", {"--level", "0"}, {"v/long.txt"}, "", true},
};

constexpr int WatchdogSeconds = 5;

class Damage : public E2e, public ::testing::WithParamInterface<Sample> {
 protected:
  // The volumes of the set: the program (module and archive), then the rest.
  struct Volume {
    std::string path;
    std::string bytes;
    std::size_t archive_start;  // the module's size in the program, 0 in later volumes
  };

  void SetUp() override {
    E2e::SetUp();
    Put("s/un.txt", "Bonjour, ceci est un petit fichier.\n");
    Put("s/vide", "");
    mkdir(Path("s/dossier").c_str(), 0755);
    Put("p/texte.txt", [] {
      std::string t;
      for (int i = 0; i < 4; i++) t += "Chaque bloc est lu, chaque entr\xC3\xA9" "e test\xC3\xA9" "e. ";
      return t;
    }());
    Put("p/b.txt", "bravo");
    Put("a/son.wav", Sweep(150));
    Put("v/long.txt", Noise(300, 3));
    Put("pass", "mot de passe\n");
    mkdir(Path("run").c_str(), 0755);
  }

  void Pack(const Sample& s) {
    std::vector<std::string> args = {"--sfx"};
    args.insert(args.end(), s.options.begin(), s.options.end());
    if (s.split) {
      args.push_back("--volume-size");
      args.push_back(std::to_string(ModuleBytes().size() + 325));
    }
    args.push_back("setup");
    args.insert(args.end(), s.paths.begin(), s.paths.end());
    E2e::Pack(args);
    volumes.push_back({Path("setup"), ReadFile(Path("setup")), ModuleBytes().size()});
    for (int n = 0; Exists(Path("setup.k0" + std::to_string(n))); n++)
      volumes.push_back({Path("setup.k0" + std::to_string(n)), ReadFile(Path("setup.k0" + std::to_string(n))), 0});
    ASSERT_EQ(volumes.size(), s.split ? 2u : 1u);
    for (const Volume& v : volumes) archive_bytes += v.bytes.size() - v.archive_start;
  }

  // Writes bytes at offset in the file of volume v and ends the file at
  // size.  The program stays in place and keeps its mode: only the changed
  // bytes are written.
  static void Patch(const Volume& v, std::size_t offset, const std::string& bytes, std::size_t size) {
    int fd = open(v.path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }

  // Runs kivsfx -t from the folder run/ and judges the run; returns what
  // went wrong, or an empty text.
  std::string RunAndJudge(const std::string& answers) {
    auto start = std::chrono::steady_clock::now();
    ProgramResult r = RunProgram(
        {Path("setup"), {"-t"}, Path("run"), answers, {}, WatchdogSeconds});
    slowest = std::max(slowest, std::chrono::steady_clock::now() - start);
    statuses[r.status]++;
    std::string why;
    if (r.status == 128 + SIGKILL) why = "did not end within " + std::to_string(WatchdogSeconds) + " s";
    else if (r.status != 0 && r.status != 1 && r.status != 2 && r.status != 3 && r.status != 255)
      why = "ended with status " + std::to_string(r.status);
    if (!r.errors.empty()) why += " wrote to standard error: " + r.errors.substr(0, 3000);
    // Messages only: a few lines per block, and a block takes at least a
    // header's 32 bytes of the archive.
    if (r.output.size() > 4096 + 8 * archive_bytes)
      why += " printed " + std::to_string(r.output.size()) + " bytes";
    std::vector<std::string> left = ListTree(Path("run"));
    if (!left.empty()) {
      why += " created " + left.front();
      RemoveTree(Path("run"));
      mkdir(Path("run").c_str(), 0755);
    }
    last_status = r.status;
    return why;
  }

  // Runs every damage of every volume: cut at each byte of its archive
  // part, and each such byte inverted.  check(volume, cut, offset) adds the
  // sample's own test of a run that passed the common ones.
  template <typename Check>
  void RunAllDamage(const std::string& answers, Check check) {
    int failures = 0;
    for (std::size_t n = 0; n < volumes.size() && failures < 10; n++) {
      const Volume& v = volumes[n];
      for (std::size_t at = v.archive_start; at < v.bytes.size() && failures < 10; at++) {
        for (bool cut : {true, false}) {
          const std::string inverted(1, static_cast<char>(v.bytes[at] ^ 0xFF));
          if (cut) ASSERT_NO_FATAL_FAILURE(Patch(v, at, "", at));
          else ASSERT_NO_FATAL_FAILURE(Patch(v, at, inverted, v.bytes.size()));
          std::string why = RunAndJudge(answers);
          if (why.empty()) why = check(n, cut, at);
          if (!why.empty()) {
            ADD_FAILURE() << GetParam().name << ": volume " << n << ", archive byte " << at - v.archive_start
                          << (cut ? " cut: " : " inverted: ") << why;
            failures++;
          }
          ASSERT_NO_FATAL_FAILURE(Patch(v, at, v.bytes.substr(at), v.bytes.size()));
        }
      }
    }
    std::printf("%s: %zu archive bytes; statuses:", GetParam().name, archive_bytes);
    for (const auto& [status, count] : statuses) std::printf(" %d (%d runs)", status, count);
    // For the record only (timing is no test here): how long the slowest run took.
    std::printf("; slowest run %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(slowest).count()));
  }

  std::vector<Volume> volumes;
  std::size_t archive_bytes = 0;
  std::map<int, int> statuses;
  int last_status = -1;
  std::chrono::steady_clock::duration slowest{};
};

TEST_P(Damage, EveryCutAndEveryInvertedByteEndsCleanly) {
  const Sample& s = GetParam();
  ASSERT_NO_FATAL_FAILURE(Pack(s));
  ASSERT_EQ(RunAndJudge(s.answers), "");
  ASSERT_EQ(last_status, 0) << "the sound program tests fine";
  if (std::string(s.name) == "Audio") {
    // The sample covers the audio decoder: its entry starts with an audio
    // table set, whose first bit is set.
    std::string archive = volumes[0].bytes.substr(volumes[0].archive_start);
    std::vector<std::size_t> entries = EntryOffsets(archive);
    ASSERT_FALSE(entries.empty());
    std::size_t head_size = GetLe16(reinterpret_cast<const unsigned char*>(archive.data()) + entries.back() + HeadSizeAt);
    ASSERT_NE(static_cast<unsigned char>(archive[entries.back() + head_size]) & 0x80, 0) << "packed as audio";
  }

  // The data of stored entries that are not enciphered, as [start, end) in
  // each volume: CRC-32 finds every inverted byte there.
  std::vector<std::pair<std::size_t, std::pair<std::size_t, std::size_t>>> stored_data;
  for (std::size_t n = 0; n < volumes.size(); n++) {
    const std::size_t base = volumes[n].archive_start;
    const std::string archive = volumes[n].bytes.substr(base);
    auto le = [&archive](std::size_t i, int count) {
      std::uint32_t v = 0;
      for (int k = count - 1; k >= 0; k--) v = v << 8 | static_cast<unsigned char>(archive[i + k]);
      return static_cast<std::size_t>(v);
    };
    for (std::size_t e : EntryOffsets(archive)) {
      if (archive[e + MethodAt] != StoredMethod || (le(e + HeadFlagsAt, 2) & EntryEncrypted) != 0) continue;
      std::size_t start = base + e + le(e + HeadSizeAt, 2);
      stored_data.push_back({n, {start, start + le(e + PackSizeAt, 4)}});
    }
  }
  auto in_stored_data = [&stored_data](std::size_t volume, std::size_t at) {
    for (const auto& [n, range] : stored_data)
      if (n == volume && at >= range.first && at < range.second) return true;
    return false;
  };

  RunAllDamage(s.answers, [&](std::size_t volume, bool cut, std::size_t at) -> std::string {
    if (!cut && in_stored_data(volume, at) && last_status != 3)
      return "an inverted byte of stored data ended with " + std::to_string(last_status) + ", not 3";
    return "";
  });
  // Damage was seen as damage somewhere: some runs report a CRC error.
  EXPECT_GT(statuses[3], 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, Damage, ::testing::ValuesIn(samples),
                         [](const ::testing::TestParamInfo<Sample>& info) { return std::string(info.param.name); });

}  // namespace
