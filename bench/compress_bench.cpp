// Packing speed and size of the 2.0 compressor on real files.
//
//   compress_bench [-l LEVELS] [-s] [-c] FILE_OR_DIR...
//
// Every regular file under the arguments is packed as an entry (-s: as one
// solid chain in sorted order, else each on its own) at each level of
// LEVELS (default 135).  Prints, per level, the total unpacked and packed
// sizes, the ratio and the packing speed in processor time; -c also decodes every stream
// through UnpackEntry and checks it.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compress/compress.h"
#include "support/roundtrip.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::string levels = "135";
  bool solid = false, check = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; i++) {
    if (std::strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
      levels = argv[++i];
    } else if (std::strcmp(argv[i], "-s") == 0) {
      solid = true;
    } else if (std::strcmp(argv[i], "-c") == 0) {
      check = true;
    } else if (fs::is_directory(argv[i])) {
      for (const auto& e : fs::recursive_directory_iterator(argv[i]))
        if (e.is_regular_file()) files.push_back(e.path().string());
    } else {
      files.push_back(argv[i]);
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::vector<std::uint8_t>> contents;
  std::size_t total = 0;
  for (const std::string& name : files) {
    std::ifstream f(name, std::ios::binary);
    contents.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    total += contents.back().size();
  }
  for (char l : levels) {
    int level = l - '0';
    EncoderState state;
    std::size_t packed = 0;
    double seconds = 0;
    int bad = 0;
    for (std::size_t i = 0; i < contents.size(); i++) {
      const auto& data = contents[i];
      bool chained = solid && i > 0;
      // Processor time: the machine may be shared.
      std::clock_t start = std::clock();
      std::vector<std::uint8_t> stream = CompressEntry(state, data.data(), data.size(), level, chained);
      seconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
      packed += stream.size();
      if (check && roundtrip::DecodeEntry(stream, data.size(), chained) != data) {
        std::printf("MISMATCH level %d: %s\n", level, files[i].c_str());
        bad++;
      }
    }
    std::printf("level %d: %zu files, %zu -> %zu bytes (%.2f%%), %.2f s, %.1f MB/s%s\n", level, files.size(), total,
                packed, 100.0 * static_cast<double>(packed) / static_cast<double>(total), seconds,
                static_cast<double>(total) / 1e6 / seconds, check ? (bad ? ", CHECK FAILED" : ", checked") : "");
  }
  return 0;
}
