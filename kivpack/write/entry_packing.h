// Packing the entries' data, on as many threads as asked: each thread packs
// chains of entries of its own, and the results reach the archive writer in
// entry order.  The archive does not depend on the number of threads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "write/pack_state.h"

// A solid archive is cut into chains of at least this many bytes of input,
// each starting the decoder afresh, so that they can be packed side by side;
// a chain loses only the first window's worth of history.
constexpr std::uint64_t ChainBytes = 16u << 20;

// What packing made of one entry, ready to be written.
struct PackedEntry {
  std::vector<unsigned char> data;  // packed or stored bytes
  std::uint8_t method = 0;          // StoredMethod, else StoredMethod + level
  bool solid = false;               // continues the stream of the entry before
  std::uint32_t unp_size = 0;
  std::uint32_t file_crc = 0;
  bool changed = false;             // the file changed while it was read
  // Another program held the file open and let no one read it (Windows):
  // nothing of it was read, and the entry is left out.
  bool held_open = false;
};

// Threads to pack on: options.threads, or one per core.
int PackingThreads(const PackOptions& options);

// Packs every entry and hands each result to write, on the calling thread and
// in entry order; while it waits, the progress line is kept up to date.
// Returns false with message set when a file cannot be read or write fails
// (write sets message itself).
bool PackEntries(const PackOptions& options, const std::vector<PackEntry>& entries,
                 const std::function<bool(std::size_t, PackedEntry&)>& write, std::string& message);
