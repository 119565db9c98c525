// Writing the volumes of an archive: each one opened with its marker and main
// header, bytes put within the 2 GiB the self-extractor reads, names derived.
#include "write/volume_writer.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "archive/format.h"
#include "archive/volume_names.h"
#include "write/header_images.h"
#include "system/output_file.h"

namespace {

// The self-extractor reads positions in a volume as signed 32-bit numbers.
constexpr std::uint64_t VolumeLimit = 0x7FFFFFFF;

}  // namespace

// A failure sticks: later calls return at once, so the first message is kept and nothing more is
// written.
bool Put(VolumeWriter& w, const void* bytes, std::size_t count) {
  if (w.failed) return false;
  // Tested before writing, so a refused piece leaves no part of itself in the file. With
  // 2,147,483,640 bytes written, 7 more fit and 8 do not.
  if (w.written + count > VolumeLimit) {
    w.failed = true;
    w.message = w.names.back() +
                ": the archive would pass 2 GiB, more than the self-extractor reads in one file; "
                "split it into volumes with --volume-size (such as --volume-size 1G)";
    return false;
  }
  if (count != 0 && std::fwrite(bytes, 1, count, w.file) != count) {
    w.failed = true;
    w.message = w.names.back() + ": " + std::strerror(errno);
    return false;
  }
  w.written += count;
  w.total += count;
  return true;
}

bool Put(VolumeWriter& w, const std::vector<unsigned char>& bytes) { return Put(w, bytes.data(), bytes.size()); }

bool OpenVolume(VolumeWriter& w, const std::string& name, const std::vector<unsigned char>& prefix,
                const std::vector<unsigned char>& comment_block) {
  // Listed before the file is opened, since Put takes the volume's name for its messages from the
  // end of this list.
  w.names.push_back(name);
  w.written = 0;
  if (!OpenOutput(name, w.message)) {
    w.failed = true;
    return false;
  }
  w.file = output_state.files.back().file;
  unsigned char marker[MarkerSize] = {MarkerFirst};
  std::memcpy(marker + 1, MarkerTail, sizeof MarkerTail);
  return Put(w, prefix) && Put(w, marker, sizeof marker) && Put(w, MainHeaderBytes(w.main_flags, comment_block));
}

bool CloseVolume(VolumeWriter& w) {
  if (w.file == nullptr) return !w.failed;
  w.file = nullptr;
  std::string message;
  // The file is closed even after a failed write, but a close error is reported only when it would
  // not replace an earlier message.
  if (!CloseOutput(message) && !w.failed) {
    w.failed = true;
    w.message = message;
  }
  return !w.failed;
}

std::string NextVolumeName(const std::string& current) {
  char name[ArchiveNameCapacity];
  std::strncpy(name, current.c_str(), sizeof name - 1);
  // strncpy writes no terminating zero when the name fills the array.
  name[sizeof name - 1] = '\0';
  if (!AdvanceVolumeName(name, sizeof name)) return std::string();
  std::string next = name;
  std::size_t dot = next.rfind('.');
  // An empty extension is refused here because the loop below would find nothing wrong with it.
  if (dot == std::string::npos || dot + 1 == next.size()) return std::string();
  for (std::size_t i = dot + 1; i < next.size(); i++)
    if (!std::isalnum(static_cast<unsigned char>(next[i]))) return std::string();
  return next;
}
