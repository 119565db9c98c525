/*
 * Builds archives in memory as byte strings and edits them afterwards. Block builders return whole
 * blocks, which Archive joins behind the marker and the main header. EntryOffsets walks such a
 * string by its size fields to find the file headers, so that a test can alter header bytes there
 * and let FixEntryCrc renew the checksum. The functions that compute a checksum call BuildCrcTable
 * first, so callers need no setup.
 */
#include "support/archive_builder.h"

#include "checksum/crc32.h"
#include "archive/format.h"
#include "write/header_images.h"
#include "support/process.h"

static std::vector<unsigned char> Vec(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

std::uint32_t Crc32Of(const std::string& data) {
  BuildCrcTable();
  return ~Crc32Update(CrcStart, data.data(), data.size());
}

std::string Noise(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    // The top byte is used because the low bits of a generator modulo 2^32 repeat after short
    // cycles.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string Bytes(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

std::string MarkerBytes() { return std::string("Kiv!\x1A\x07", 6) + std::string(1, '\0'); }

std::string MainHeader(std::uint16_t flags, const std::string& comment_block) {
  BuildCrcTable();
  return Bytes(MainHeaderBytes(flags, Vec(comment_block)));
}

std::string EntryBlock(const BuiltEntry& e) {
  BuildCrcTable();
  std::vector<unsigned char> comment;
  if (!e.comment.empty()) comment = CommentBlockBytes(Vec(e.comment), 0);
  // Negative means not given, so 0 is a usable checksum; the 64-bit field leaves room for each
  // 32-bit value beside the -1.
  std::uint32_t crc = e.file_crc < 0 ? Crc32Of(e.data) : static_cast<std::uint32_t>(e.file_crc);
  std::uint32_t size = e.unp_size < 0 ? static_cast<std::uint32_t>(e.data.size()) : static_cast<std::uint32_t>(e.unp_size);
  return Bytes(EntryHeaderBytes(e.flags, static_cast<std::uint32_t>(e.data.size()), size, e.host_os, crc, e.ftime,
                                e.unp_ver, e.method, e.name, e.attr, comment)) +
         e.data;
}

std::string OtherBlock(std::uint8_t type, const std::string& data, bool with_data_size) {
  BuildCrcTable();
  std::vector<unsigned char> h(with_data_size ? DataSizeAt + 4 : BlockHeaderSize, 0);
  h[HeadTypeAt] = type;
  PutLe16(&h[HeadFlagsAt], with_data_size ? HasDataSize : 0);
  PutLe16(&h[HeadSizeAt], static_cast<std::uint32_t>(h.size()));
  if (with_data_size) PutLe32(&h[DataSizeAt], static_cast<std::uint32_t>(data.size()));
  // The checksum goes in last, when type, flags and sizes have their final values.
  PutLe16(&h[HeadCrcAt], HeaderCrc(h, h.size()));
  return Bytes(h) + (with_data_size ? data : "");
}

std::string Archive(const std::vector<std::string>& blocks, std::uint16_t main_flags) {
  std::string out = MarkerBytes() + MainHeader(main_flags);
  for (const std::string& b : blocks) out += b;
  return out;
}

std::string ModuleBytes() {
  static const std::string module = ReadFile(ModulePath());
  return module;
}

std::string SfxOf(const std::string& archive) { return ModuleBytes() + archive; }

std::vector<std::size_t> EntryOffsets(const std::string& archive) {
  std::vector<std::size_t> offsets;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(archive[i]); };
  auto le16 = [&](std::size_t i) { return GetLe16(reinterpret_cast<const unsigned char*>(archive.data()) + i); };
  auto le32 = [&](std::size_t i) { return GetLe32(reinterpret_cast<const unsigned char*>(archive.data()) + i); };
  std::size_t pos = archive.find(MarkerBytes());
  if (pos == std::string::npos) return offsets;
  pos += MarkerBytes().size();
  pos += le16(pos + HeadSizeAt);  // the main header
  while (pos + BlockHeaderSize <= archive.size()) {
    std::size_t size = le16(pos + HeadSizeAt);
    bool has_data = (le16(pos + HeadFlagsAt) & HasDataSize) != 0;
    // The size field is read only when the flag is set and its four bytes lie inside the archive;
    // otherwise the block counts as having no data.
    std::size_t data = has_data && pos + DataSizeAt + 4 <= archive.size() ? le32(pos + DataSizeAt) : 0;
    if (at(pos + HeadTypeAt) == FileBlock) offsets.push_back(pos);
    // A size of 0 without data would keep pos in place forever. The offset is already stored, so a
    // file header with a bad size is still listed.
    if (size < BlockHeaderSize) break;
    // A header at 20 with size 40 and 100 data bytes puts the next block at 160.
    pos += size + data;
  }
  return offsets;
}

void FixEntryCrc(std::string& archive, std::size_t offset) {
  BuildCrcTable();
  const unsigned char* h = reinterpret_cast<const unsigned char*>(archive.data()) + offset;
  std::size_t name_size = GetLe16(h + NameSizeAt);
  // The sum runs from the type field to the end of the name and keeps the low 16 bits of the
  // complemented CRC-32.
  std::uint16_t crc =
      static_cast<std::uint16_t>(~Crc32Update(CrcStart, h + HeadTypeAt, EntryHeaderSize - HeadTypeAt + name_size));
  archive[offset + HeadCrcAt] = static_cast<char>(crc & 0xFF);
  archive[offset + HeadCrcAt + 1] = static_cast<char>(crc >> 8);
}
