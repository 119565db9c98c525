// kivpack's reading verbs (kivpack -l, -t, -x) over an arbitrary archive,
// with the options taken from the input; -x extracts into a fresh folder for
// every input, with links planted toward a folder beside it (see
// MakeGuardedFolders), and nothing outside it may change.  kivpack's own
// answers to the module run (the overwrite policies and the renamed names,
// the password of a file, the paths asked for, the folder times, its
// messages); only its end comes back here instead of ending the process.
// That end jumps over kivpack's frames, whose strings the process's end
// would free: what a run allocates is kept out of the leak checks (the
// module's own buffers are checked by the other targets).
//
//   byte 0   the verb (modulo 3: list, test, extract), then the overwrite
//            policy (/3 modulo 3: never, always, rename), the verbose
//            listing (/9, bit 0) and a path asked for (/18, bit 0)
//   byte 1   the length of the password, modulo 32; 0 for none (kivpack
//            then asks a terminal, and this process has none)
//   ...      the password's bytes, then, when a path is asked for, its
//            length (one byte, modulo 32) and its bytes; the rest is the
//            archive, or the volumes of a set (see WriteVolumes)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define KIV_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_LEAK_CHECKS 1
#endif
#endif
#ifdef KIV_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

#include "fuzz_harness.h"
#include "platform/files.h"
#include "read/read_archive.h"
#include "runtime/run_state.h"
#include "unpack/bit_input.h"

namespace {

std::string archive_path;
std::string password_path;
ReadOptions options;
int status = -1;

// kivpack's end of a fatal run, but for the process's end.
[[noreturn]] void EndHere(int module_status) {
  std::fputs("\n", stdout);
  std::fflush(stdout);
  kivfuzz::EndInsideRunModule(module_status);
}

RunUser fuzz_user;

// The break signals, which a reading run takes for its own: libFuzzer's are
// given back after every input, so that its interrupt still ends it.
constexpr int BreakSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction saved_actions[3];

// A break in the middle of a run (libFuzzer's interrupt, when its time is
// up): the module has undone what it was writing, and calls this from its
// handler, with every signal held; libFuzzer's own handler of SIGINT then
// ends the process with its figures.
void BreakHere() {
  const struct sigaction& fuzzer = saved_actions[0];
  if ((fuzzer.sa_flags & SA_SIGINFO) != 0) fuzzer.sa_sigaction(SIGINT, nullptr, nullptr);
  else if (fuzzer.sa_handler != SIG_DFL && fuzzer.sa_handler != SIG_IGN) fuzzer.sa_handler(SIGINT);
}

// Takes the next field of the input: length bytes, as far as the input goes.
std::string Take(const std::uint8_t*& p, const std::uint8_t* end, std::size_t length) {
  if (length > static_cast<std::size_t>(end - p)) length = static_cast<std::size_t>(end - p);
  std::string field(reinterpret_cast<const char*>(p), length);
  p += length;
  return field;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivfuzz::InitProcess(true);
  archive_path = kivfuzz::ScratchDir() + "/setup";
  password_path = kivfuzz::ScratchDir() + "/password";
  kivfuzz::MakeGuardedFolders();
  // No terminal to ask a password on, whoever runs the target.
  int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (tty >= 0) {
    ioctl(tty, TIOCNOTTY);
    close(tty);
  }
  fuzz_user = reading_user;
  fuzz_user.end = EndHere;
  fuzz_user.on_break = BreakHere;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t* p = data + 2;
  const std::uint8_t* end = data + size;
  options = ReadOptions{};
  options.verb = static_cast<ReadVerb>(data[0] % 3);
  options.overwrite = static_cast<Overwrite>(data[0] / 3 % 3);
  options.verbose = (data[0] / 9 & 1) != 0;
  options.archive = archive_path;
  if (options.verb == ReadVerb::Extract) options.directory = kivfuzz::GuardedOut();
  if (data[1] % 32 != 0) {
    FILE* f = std::fopen(password_path.c_str(), "wb");
    const std::string password = Take(p, end, data[1] % 32);
    kivfuzz::Require(f != nullptr && std::fwrite(password.data(), 1, password.size(), f) == password.size(),
                     "write the password");
    std::fclose(f);
    options.password_file = password_path;
  }
  if ((data[0] / 18 & 1) != 0 && p < end) {
    const std::size_t length = *p++ % 32;
    std::string path = Take(p, end, length);
    options.paths.push_back(path.substr(0, path.find('\0')));  // a command line holds no zero byte
  }
  kivfuzz::WriteVolumes(archive_path, p, static_cast<std::size_t>(end - p));

  kivfuzz::PlantGuardedFolder();
  kivfuzz::ResetModuleState();
  read_state = ReadState{};
  // The run allocates the decoder's input buffer itself, as at start-up.
  ReleaseMemory(bit_input.data);
  bit_input.data = nullptr;
  for (int i = 0; i < 3; i++) sigaction(BreakSignals[i], nullptr, &saved_actions[i]);

  status = -1;
#ifdef KIV_LEAK_CHECKS
  __lsan_disable();
#endif
  const int code = kivfuzz::RunModule([] { status = ReadArchive(options, fuzz_user); });
#ifdef KIV_LEAK_CHECKS
  __lsan_enable();
#endif
  if (code == -1) {
    kivfuzz::Require(status == 0 || status == 1 || status == 2, "kivpack ends with a documented status");
  } else {
    kivfuzz::Require(code == 2 || code == 3 || code == 5 || code == 8 || code == 255,
                     "the module's fatal end comes with a documented status");
  }

  for (int i = 0; i < 3; i++) sigaction(BreakSignals[i], &saved_actions[i], nullptr);
  if (bit_input.data == nullptr) kivfuzz::Require(AllocateBitInput(), "input buffer");
  kivfuzz::ResetModuleState();
  read_state = ReadState{};
  kivfuzz::Require(chdir(kivfuzz::ScratchDir().c_str()) == 0, "chdir out of the folder");
  kivfuzz::CheckGuardedFolder();
  return 0;
}
