// Reads, writes, seeks and tells over the host's raw calls, with where one file
// stands and the bytes read ahead on it.  The block walk seeks to every block
// and asks where each one starts, mostly where the archive already stands, and
// reads headers, names and packed parts of a few hundred bytes each: a seek to
// where it stands, or into the bytes read ahead, costs no system call, and
// small reads come from one read of ReadAheadSize bytes.  A failed call on the
// file, or its close, forgets it all.
//
// One file may also end, for its reader, before the host's end of it (EndFileAt).
#include <cstring>

#include "platform/files.h"
#include "platform/raw_files.h"

constexpr std::size_t ReadAheadSize = 4096;
struct KnownPosition {
  FileHandle file;       // 0: none
  std::int64_t position; // where the caller stands
  std::int64_t host;     // where the host's handle stands: the end of the bytes read ahead
  std::size_t ahead;     // bytes read ahead, the last `ahead` before host, in read_ahead
};
static KnownPosition known;
static unsigned char read_ahead[ReadAheadSize];  // zero-filled: no room in the program file

// The file whose data ends before the host's end, and where.
struct FileEnd {
  FileHandle file;  // 0: none
  std::uint32_t end;
};
static FileEnd file_end;

void ForgetFile(FileHandle file) {
  if (known.file == file) known.file = 0;
}

void EndFileAt(FileHandle file, std::uint32_t end) {
  file_end.file = file;
  file_end.end = end;
}

// Kept out of line: a copy at each caller would cost the 32-bit module an
// absolute address to relocate for every field it sets.
[[gnu::noinline]] static void Know(FileHandle file, std::int64_t position) {
  known.file = file;
  known.position = known.host = position;
  known.ahead = 0;
}

// FileRead on the known file: the bytes read ahead first, then a read ahead
// for a small rest, or one read straight into the buffer for a large one.
static std::int64_t ReadKnown(FileHandle file, unsigned char* buffer, std::size_t wanted) {
  KnownPosition& k = known;
  std::size_t done = 0;
  std::int64_t ahead_start = k.host - static_cast<std::int64_t>(k.ahead);
  if (k.position >= ahead_start && k.position < k.host) {
    std::size_t n = static_cast<std::size_t>(k.host - k.position);
    if (n > wanted) n = wanted;
    std::memcpy(buffer, read_ahead + (k.position - ahead_start), n);
    done = n;
    k.position += static_cast<std::int64_t>(n);
  }
  if (done == wanted) return static_cast<std::int64_t>(done);
  if (k.position != k.host && RawSeek(file, k.position, SeekBegin) < 0) return -1;
  std::size_t rest = wanted - done;
  if (rest >= ReadAheadSize / 2) {
    std::int64_t r = RawRead(file, buffer + done, rest);
    if (r < 0) return -1;
    Know(file, k.position + r);
    return static_cast<std::int64_t>(done) + r;
  }
  std::int64_t r = RawRead(file, read_ahead, ReadAheadSize);
  if (r < 0) return -1;
  k.host = k.position + r;
  k.ahead = static_cast<std::size_t>(r);
  std::size_t n = rest < k.ahead ? rest : k.ahead;
  std::memcpy(buffer + done, read_ahead, n);
  k.position += static_cast<std::int64_t>(n);
  return static_cast<std::int64_t>(done + n);
}

int CloseFile(FileHandle file) {
  ForgetFile(file);
  if (file_end.file == file) file_end.file = 0;
  return RawClose(file);
}

int FileRead(void* buffer, unsigned size, unsigned count, FileHandle file) {
  std::size_t wanted = static_cast<std::size_t>(size) * count;
  if (file_end.file == file) {
    std::uint32_t position = FileTell(file);
    if (position == 0xFFFFFFFFu) return -1;
    if (position >= file_end.end) return 0;
    if (file_end.end - position < wanted) wanted = file_end.end - position;
  }
  std::int64_t done = known.file == file ? ReadKnown(file, static_cast<unsigned char*>(buffer), wanted)
                                         : RawRead(file, buffer, wanted);
  if (done < 0) {
    ForgetFile(file);
    return -1;
  }
  return static_cast<int>(static_cast<std::size_t>(done) / size);
}

unsigned FileWrite(const void* buffer, unsigned size, unsigned count, FileHandle file) {
  std::size_t wanted = static_cast<std::size_t>(size) * count;
  // Bytes read ahead leave the host's handle beyond where the caller stands.
  if (known.file == file && known.position != known.host && RawSeek(file, known.position, SeekBegin) < 0) {
    ForgetFile(file);
    return 0;
  }
  std::size_t done = RawWrite(file, buffer, wanted);
  if (known.file == file) {
    if (done < wanted) ForgetFile(file);
    else Know(file, known.position + static_cast<std::int64_t>(done));
  }
  return static_cast<unsigned>(done / size);
}

int FileSeek(FileHandle file, std::int32_t offset, int origin) {
  // Positions are unsigned 32-bit values: an offset from the start is one.
  std::int64_t distance = origin == SeekBegin ? static_cast<std::int64_t>(static_cast<std::uint32_t>(offset)) : offset;
  if (file_end.file == file && origin == SeekEnd) {
    distance += file_end.end;
    origin = SeekBegin;
  }
  if (known.file == file && origin == SeekCurrent) {
    // From where the caller stands, which the bytes read ahead may have left
    // behind the handle's own place.
    distance += known.position;
    origin = SeekBegin;
  }
  if (known.file == file && origin == SeekBegin && distance >= known.host - static_cast<std::int64_t>(known.ahead) &&
      distance <= known.host) {
    known.position = distance;  // anywhere from the first byte read ahead to the handle's own place
    return 0;
  }
  std::int64_t position = RawSeek(file, distance, origin);
  if (position < 0) {
    ForgetFile(file);
    return 1;
  }
  Know(file, position);
  return 0;
}

std::uint32_t FileTell(FileHandle file) {
  if (known.file == file) return static_cast<std::uint32_t>(known.position);
  std::int64_t position = RawSeek(file, 0, SeekCurrent);
  if (position < 0) return 0xFFFFFFFFu;
  Know(file, position);
  return static_cast<std::uint32_t>(position);
}
