// Replays fuzz inputs without libFuzzer: runs the target's
// LLVMFuzzerTestOneInput once on every file of the directories given (and on
// files given by name), in name order.  The project's ordinary test run uses
// it on each target's corpus and on the inputs that once found a fault, in
// the plain and in the sanitizer build.  A directory that does not exist is
// passed over (a target may have no regression input yet); no input at all
// is a failure.  A failing input aborts the run, with its name printed just
// before it.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::string Absolute(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string();
}

// Adds the regular files of path (a directory, or a file itself), by name.
void Collect(const char* path, std::vector<std::string>& files) {
  std::string root = Absolute(path);
  struct stat st;
  if (root.empty() || stat(root.c_str(), &st) != 0) {
    std::fprintf(stderr, "replay: %s: none, passed over\n", path);
    return;
  }
  if (!S_ISDIR(st.st_mode)) {
    files.push_back(root);
    return;
  }
  std::vector<std::string> found;
  if (DIR* dir = opendir(root.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name.empty() || name[0] == '.') continue;
      std::string full = root + "/" + name;
      if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(full);
    }
    closedir(dir);
  }
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
}

}  // namespace

int main(int argc, char** argv) {
  // Paths are taken whole before the target's set-up, which may change the
  // current directory.
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) Collect(argv[i], files);
  if (files.empty()) {
    std::fprintf(stderr, "replay: no input to replay\n");
    return 1;
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  for (const std::string& file : files) {
    std::ifstream in(file, std::ios::binary);
    if (!in.is_open()) {
      std::fprintf(stderr, "replay: cannot read %s\n", file.c_str());
      return 1;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replay: %s\n", file.c_str());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  std::fprintf(stderr, "replay: %zu inputs, all passed\n", files.size());
  return 0;
}
