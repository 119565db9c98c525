// Laying out the headers of an archive byte by byte, checksums included; a
// comment is packed here when packing makes it smaller.
#include "write/header_images.h"

#include "checksum/crc32.h"
#include "archive/format.h"
#include "compress/compress.h"

// The method byte is made by adding the level to StoredMethod, so level 3 gives '3'. The reader
// skips a packed comment whose method is above BestMethod, so the two limits must move together.
static_assert(StoredMethod + BestLevel == BestMethod, "level N packs as method 'N'");

std::uint16_t HeaderCrc(const std::vector<unsigned char>& bytes, std::size_t covered) {
  // covered counts from the block's first byte, so 13 takes in bytes 2 to 12. It must be at least
  // HeadTypeAt, or the unsigned subtraction wraps.
  return static_cast<std::uint16_t>(~Crc32Update(CrcStart, bytes.data() + HeadTypeAt, covered - HeadTypeAt));
}

std::vector<unsigned char> MainHeaderBytes(std::uint16_t flags, const std::vector<unsigned char>& comment_block) {
  std::vector<unsigned char> h(MainHeaderSize, 0);
  if (!comment_block.empty()) flags |= ArcComment;
  h[HeadTypeAt] = MainBlock;
  PutLe16(&h[HeadFlagsAt], flags);
  PutLe16(&h[HeadSizeAt], static_cast<std::uint32_t>(MainHeaderSize + comment_block.size()));
  // Only the 13 fixed bytes are summed, once flags and size are in place; the comment block goes
  // behind them with a checksum of its own.
  PutLe16(&h[HeadCrcAt], HeaderCrc(h, MainHeaderSize));
  h.insert(h.end(), comment_block.begin(), comment_block.end());
  return h;
}

std::vector<unsigned char> CommentBlockBytes(const std::vector<unsigned char>& text, int level) {
  // Packed when that is smaller; a comment is at most 65,535 bytes.
  std::vector<unsigned char> data = text;
  std::uint8_t method = StoredMethod;
  // Level 0, an empty text and a packed result no smaller than the text all leave the comment
  // stored.
  if (level > 0 && !text.empty()) {
    EncoderState state;
    ResetEncoder(state);
    std::vector<unsigned char> packed = CompressEntry(state, text.data(), text.size(), level, false);
    if (packed.size() < text.size()) {
      data = std::move(packed);
      method = static_cast<std::uint8_t>(StoredMethod + level);
    }
  }
  std::vector<unsigned char> h(CommentHeaderSize, 0);
  h[HeadTypeAt] = CommentBlock;
  PutLe16(&h[HeadSizeAt], static_cast<std::uint32_t>(CommentHeaderSize + data.size()));
  PutLe16(&h[CommentUnpSizeAt], static_cast<std::uint32_t>(text.size()));
  h[CommentUnpVerAt] = SupportedVersion;
  h[CommentMethodAt] = method;
  // Taken over the text before packing, because the reader checks what comes out of the decoder.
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
  // The reader steps over an entry's data only with HasDataSize set: a block at 1000 with a
  // 10-byte name, a 20-byte comment block and 500 packed bytes has header size 62, and the next
  // block is looked for at 1562.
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
  // At this point the image holds the fixed part and the name, which is what the reader sums, so
  // the comment block must be appended afterwards. A name over 259 bytes would not match, as the
  // reader cuts it there.
  PutLe16(&h[HeadCrcAt], HeaderCrc(h, h.size()));
  h.insert(h.end(), comment_block.begin(), comment_block.end());
  return h;
}
