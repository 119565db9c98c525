// The volumes of an archive being written: the file of each, what it holds so
// far against the self-extractor's limit, and the name of the next one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "write/pack_state.h"

// The volumes being written, and where the current one stands.
struct VolumeWriter {
  const PackOptions* options;
  // Entries for a Windows module are made as on Windows: names in code page
  // 850 and DOS attributes, which is what that module takes them for.
  bool windows_target = false;
  std::vector<std::string> names;  // every volume begun so far
  std::FILE* file = nullptr;
  std::uint64_t written = 0;       // bytes in the current volume
  std::uint64_t total = 0;         // bytes in every volume
  std::uint16_t main_flags = 0;
  bool failed = false;
  std::string message;
};

// Appends bytes to the current volume; false once anything failed (message set).
bool Put(VolumeWriter& w, const void* bytes, std::size_t count);
bool Put(VolumeWriter& w, const std::vector<unsigned char>& bytes);
// Begins the next volume: prefix (the module, in front of the first), the
// marker and the main header with comment_block.
bool OpenVolume(VolumeWriter& w, const std::string& name, const std::vector<unsigned char>& prefix,
                const std::vector<unsigned char>& comment_block);
bool CloseVolume(VolumeWriter& w);
// The next volume's name, derived as the self-extractor derives it; empty
// when the names run out.  Past "z99" the derived extensions hold characters
// that are no letters or digits, and in the end separators, under which the
// self-extractor would look for its volumes in vain: the set stops before.
std::string NextVolumeName(const std::string& current);
