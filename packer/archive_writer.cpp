// Writing Kiv 2.0 archives: the marker, the main header with the archive
// comment, then one file block per entry (or per volume part of an entry).
#include "packer/archive_writer.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "checksum/crc32.h"
#include "archive/format.h"
#include "archive/volume_names.h"
#include "crypt/cipher.h"
#include "packer/compress.h"
#include "packer/entry_packing.h"
#include "packer/output_file.h"
#include "packer/progress.h"

std::uint16_t HeaderCrc(const std::vector<unsigned char>& bytes, std::size_t covered) {
  return static_cast<std::uint16_t>(~Crc32Update(CrcStart, bytes.data() + HeadTypeAt, covered - HeadTypeAt));
}

namespace {

constexpr int FileDictionary = 4;  // the 1 MB window

// The self-extractor reads positions in a volume as signed 32-bit numbers.
constexpr std::uint64_t VolumeLimit = 0x7FFFFFFF;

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

bool Put(VolumeWriter& w, const void* bytes, std::size_t count) {
  if (w.failed) return false;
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
  if (!CloseOutput(message) && !w.failed) {
    w.failed = true;
    w.message = message;
  }
  return !w.failed;
}

// The next volume's name, derived as the self-extractor derives it; empty
// when the names run out.  Past "z99" the derived extensions hold characters
// that are no letters or digits, and in the end separators, under which the
// self-extractor would look for its volumes in vain: the set stops before.
std::string NextVolumeName(const std::string& current) {
  char name[ArchiveNameCapacity];
  std::strncpy(name, current.c_str(), sizeof name - 1);
  name[sizeof name - 1] = '\0';
  if (!AdvanceVolumeName(name, sizeof name)) return std::string();
  std::string next = name;
  std::size_t dot = next.rfind('.');
  if (dot == std::string::npos || dot + 1 == next.size()) return std::string();
  for (std::size_t i = dot + 1; i < next.size(); i++)
    if (!std::isalnum(static_cast<unsigned char>(next[i]))) return std::string();
  return next;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& data, std::string& message) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    message = path + ": " + std::strerror(errno);
    return false;
  }
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    message = path + ": read error";
    return false;
  }
  return true;
}

// UTF-8 text in code page 850; false when a character has no place there.
bool ToCodePage850(const std::string& text, std::string& converted) {
  iconv_t cd = iconv_open("CP850", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out(text.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* o = out.data();
  std::size_t out_left = out.size();
  bool ok = iconv(cd, &in, &in_left, &o, &out_left) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (ok) converted.assign(out.data(), static_cast<std::size_t>(o - out.data()));
  return ok;
}

// A comment written in UTF-8 is shown in code page 850; other bytes are kept.
void CommentForWindows(std::string& text) {
  std::string converted;
  if (ToCodePage850(text, converted)) text = converted;
}

bool IsWindowsProgram(const std::vector<unsigned char>& module) {
  return module.size() >= 2 && module[0] == 'M' && module[1] == 'Z';
}

void Encipher(std::vector<unsigned char>& data, const std::string& password) {
  data.resize((data.size() + CipherBlockSize - 1) / CipherBlockSize * CipherBlockSize, 0);
  InitCipher(password.c_str());
  for (std::size_t offset = 0; offset < data.size(); offset += CipherBlockSize) EncipherBlock(data.data() + offset);
}

}  // namespace

std::vector<unsigned char> MainHeaderBytes(std::uint16_t flags, const std::vector<unsigned char>& comment_block) {
  std::vector<unsigned char> h(MainHeaderSize, 0);
  if (!comment_block.empty()) flags |= ArcComment;
  h[HeadTypeAt] = MainBlock;
  PutLe16(&h[HeadFlagsAt], flags);
  PutLe16(&h[HeadSizeAt], static_cast<std::uint32_t>(MainHeaderSize + comment_block.size()));
  PutLe16(&h[HeadCrcAt], HeaderCrc(h, MainHeaderSize));
  h.insert(h.end(), comment_block.begin(), comment_block.end());
  return h;
}

std::vector<unsigned char> CommentBlockBytes(const std::vector<unsigned char>& text, int level) {
  // Packed when that is smaller; a comment is at most 65,535 bytes.
  std::vector<unsigned char> data = text;
  std::uint8_t method = StoredMethod;
  if (level > 0 && !text.empty()) {
    EncoderState state;
    ResetEncoder(state);
    std::vector<unsigned char> packed = CompressEntry(state, text.data(), text.size(), level, false);
    if (packed.size() < text.size()) {
      data = std::move(packed);
      method = static_cast<std::uint8_t>('0' + level);
    }
  }
  std::vector<unsigned char> h(CommentHeaderSize, 0);
  h[HeadTypeAt] = CommentBlock;
  PutLe16(&h[HeadSizeAt], static_cast<std::uint32_t>(CommentHeaderSize + data.size()));
  PutLe16(&h[CommentUnpSizeAt], static_cast<std::uint32_t>(text.size()));
  h[CommentUnpVerAt] = SupportedVersion;
  h[CommentMethodAt] = method;
  PutLe16(&h[CommentDataCrcAt], ~Crc32Update(CrcStart, text.data(), text.size()));
  PutLe16(&h[HeadCrcAt], HeaderCrc(h, CommentHeaderSize));
  h.insert(h.end(), data.begin(), data.end());
  return h;
}

std::vector<unsigned char> EntryHeaderBytes(std::uint16_t flags, std::uint32_t pack_size, std::uint32_t unp_size,
                                            std::uint8_t host_os, std::uint32_t file_crc, std::uint32_t ftime,
                                            std::uint8_t unp_ver, std::uint8_t method, const std::string& name,
                                            std::uint32_t attr, const std::vector<unsigned char>& comment_block) {
  std::vector<unsigned char> h(EntryHeaderSize + name.size(), 0);
  if (!comment_block.empty()) flags |= EntryHasComment;
  h[HeadTypeAt] = FileBlock;
  PutLe16(&h[HeadFlagsAt], flags | HasDataSize);
  PutLe16(&h[HeadSizeAt], static_cast<std::uint32_t>(EntryHeaderSize + name.size() + comment_block.size()));
  PutLe32(&h[PackSizeAt], pack_size);
  PutLe32(&h[UnpSizeAt], unp_size);
  h[HostOsAt] = host_os;
  PutLe32(&h[FileCrcAt], file_crc);
  PutLe32(&h[FileTimeAt], ftime);
  h[UnpVerAt] = unp_ver;
  h[MethodAt] = method;
  PutLe16(&h[NameSizeAt], static_cast<std::uint32_t>(name.size()));
  PutLe32(&h[AttrAt], attr);
  std::copy(name.begin(), name.end(), h.begin() + EntryHeaderSize);
  PutLe16(&h[HeadCrcAt], HeaderCrc(h, h.size()));
  h.insert(h.end(), comment_block.begin(), comment_block.end());
  return h;
}

static std::uint8_t HostOf(const VolumeWriter& w) { return w.windows_target ? HostWin32 : HostUnix; }

static std::uint32_t AttributesOf(const VolumeWriter& w, const PackEntry& entry) {
  if (!w.windows_target) return entry.mode;
  if (entry.directory) return AttrDirectory;
  return AttrArchive | ((entry.mode & 0200) ? 0 : AttrReadOnly);
}

// Writes one entry's headers and data, splitting the data over volumes when the
// current one is full.  Each part but the last continues in the next volume and
// carries the CRC-32 of its own packed bytes; the last carries the entry's.
static bool WriteEntry(VolumeWriter& w, const PackEntry& entry, std::uint16_t flags, std::uint8_t method,
                       const std::vector<unsigned char>& data, std::uint32_t unp_size, std::uint32_t file_crc) {
  const PackOptions& o = *w.options;
  std::vector<unsigned char> comment;
  if (!entry.comment.empty()) {
    std::vector<unsigned char> text(entry.comment.begin(), entry.comment.end());
    comment = CommentBlockBytes(text, 0);
  }
  std::uint16_t dictionary = entry.directory ? DirectoryDictionary : FileDictionary;
  flags |= static_cast<std::uint16_t>(dictionary << DictionaryShift);
  std::size_t offset = 0;
  std::uint16_t part_flags = 0;
  for (;;) {
    std::size_t header_size = EntryHeaderSize + entry.name.size() + comment.size();
    std::size_t part = data.size() - offset;
    bool to_next = false;
    if (o.volume_size != 0) {
      std::uint64_t room = w.written + header_size < o.volume_size ? o.volume_size - w.written - header_size : 0;
      if (part > room) {
        part = static_cast<std::size_t>(room);
        to_next = true;
      }
    }
    std::uint16_t f = flags | part_flags | (to_next ? EntryToNext : 0);
    std::uint32_t crc = to_next ? ~Crc32Update(CrcStart, data.data() + offset, part) : file_crc;
    if (!Put(w, EntryHeaderBytes(f, static_cast<std::uint32_t>(part), unp_size, HostOf(w), crc, entry.dos_time,
                                 SupportedVersion, method, entry.name, AttributesOf(w, entry), comment)) ||
        !Put(w, data.data() + offset, part))
      return false;
    offset += part;
    if (!to_next) return true;
    comment.clear();
    part_flags = EntryFromPrevious;
    std::string next = NextVolumeName(w.names.back());
    if (next.empty() || !CloseVolume(w)) {
      if (next.empty()) {
        w.failed = true;
        w.message = w.names.back() + ": no name left for the next volume, after " + std::to_string(w.names.size()) +
                    " volumes; choose a larger --volume-size";
      }
      return false;
    }
    if (!OpenVolume(w, next, {}, {})) return false;
  }
}

// The entries as they are stored: names in the target's code page, comments
// too, every name short enough.  Checked before anything is packed.
static bool StoredEntries(const VolumeWriter& w, const std::vector<PackEntry>& entries, std::vector<PackEntry>& stored,
                          std::string& message) {
  stored = entries;
  for (PackEntry& entry : stored) {
    if (w.windows_target) {
      std::string name;
      if (!ToCodePage850(entry.name, name)) {
        message = entry.source + ": its name has a character that code page 850 cannot hold";
        return false;
      }
      entry.name = name;
      CommentForWindows(entry.comment);
    }
    if (entry.name.size() > NameCapacity - 1) {
      message = entry.source + ": a stored name holds at most 259 bytes";
      return false;
    }
  }
  return true;
}

bool WriteArchive(const PackOptions& o, const std::vector<PackEntry>& entries, const std::string& password,
                  PackSummary& summary, std::string& message) {
  BuildCrcTable();
  std::vector<unsigned char> module;
  if (o.sfx && !ReadWholeFile(o.module, module, message)) return false;
  std::vector<unsigned char> comment_block;
  if (!o.comment_file.empty()) {
    std::vector<unsigned char> text;
    if (!ReadWholeFile(o.comment_file, text, message)) return false;
    if (text.size() > 0xFFFF) {
      message = o.comment_file + ": a comment holds at most 65535 bytes";
      return false;
    }
    if (IsWindowsProgram(module)) {
      std::string comment(text.begin(), text.end());
      CommentForWindows(comment);
      text.assign(comment.begin(), comment.end());
    }
    comment_block = CommentBlockBytes(text, o.level);
  }
  // The first volume must hold at least its headers and one byte of data.
  if (o.volume_size != 0 && o.volume_size < module.size() + MarkerSize + MainHeaderSize + comment_block.size() + 300) {
    message = "--volume-size is too small to hold the archive's headers";
    return false;
  }

  VolumeWriter w;
  w.options = &o;
  w.windows_target = IsWindowsProgram(module);
  // Stored entries share no stream: such an archive is not solid.
  bool solid = o.solid && o.level > 0;
  w.main_flags = static_cast<std::uint16_t>((solid ? ArcSolid : 0) | (o.volume_size != 0 ? ArcVolume : 0));
  std::vector<PackEntry> stored;
  if (!StoredEntries(w, entries, stored, message)) return false;
  std::uint64_t total = 0;
  for (const PackEntry& entry : entries) total += entry.size;
  StartProgress(!o.quiet, total);
  output_state.executable = o.sfx;

  bool ok = OpenVolume(w, o.output, module, comment_block);
  if (ok) {
    auto write = [&](std::size_t i, PackedEntry& packed) {
      const PackEntry& entry = stored[i];
      if (o.verbose) {
        ClearProgress();
        std::printf("%s\n", Printable(entries[i].name).c_str());
      }
      if (packed.changed) {
        ClearProgress();
        std::fprintf(stderr, "kivpack: %s: changed while it was read; the archive holds what was read\n",
                     Printable(entry.source).c_str());
        summary.changed_files++;
      }
      std::uint16_t flags = packed.solid ? EntrySolid : 0;
      if (!password.empty() && !packed.data.empty()) {
        Encipher(packed.data, password);
        flags |= EntryEncrypted;
      }
      summary.entries++;
      summary.input_bytes += packed.unp_size;
      TickProgress();
      return WriteEntry(w, entry, flags, packed.method, packed.data, packed.unp_size, packed.file_crc);
    };
    std::string pack_message;
    if (!PackEntries(o, stored, write, pack_message) && !w.failed) {
      w.failed = true;
      w.message = pack_message;
    }
    ok = !w.failed;
  }
  ok = CloseVolume(w) && ok;
  ClearProgress();
  if (!ok || !CommitOutputs(w.message)) {
    message = w.message;
    DiscardOutputs();
    return false;
  }
  summary.output_bytes = w.total;
  return true;
}
