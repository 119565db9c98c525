// The Kiv 2.0 archive layout: marker, block headers, flags, host systems.
//
// Records are little-endian, unaligned byte images read at their exact sizes;
// the decoded fields below are filled from those images field by field.
#pragma once
#include <cstdint>

#include "platform/files.h"
#include "platform/little_endian.h"

// The marker is "Kiv!" followed by 0x1A 0x07 0x00.  It is kept as its first
// byte and the six after it, so that the seven bytes never stand together in
// the self-extracting module, where the search for the archive would find them.
constexpr unsigned char MarkerFirst = 'K';
constexpr unsigned char MarkerTail[6] = {'i', 'v', '!', 0x1A, 0x07, 0x00};
constexpr int MarkerSize = 7;

enum BlockType : std::uint8_t {
  MainBlock = 0x73,
  FileBlock = 0x74,
  CommentBlock = 0x75,
  SubBlock = 0x77,
};

constexpr int MainHeaderSize = 13;
constexpr int EntryHeaderSize = 32;
constexpr int CommentHeaderSize = 13;
constexpr int BlockHeaderSize = 7;  // head_crc, head_type, head_flags, head_size

// Where each field stands in a header's byte image, from the block's first
// byte: the one description of the layout that readers and writers share.
enum HeaderFieldAt : int {
  HeadCrcAt = 0,
  HeadTypeAt = 2,
  HeadFlagsAt = 3,
  HeadSizeAt = 5,
  DataSizeAt = 7,  // after any block header with HasDataSize: the size of its data
  // Main header.
  MainReserved16At = 7,
  MainReserved32At = 9,
  // File header; pack_size is the data size.
  PackSizeAt = 7,
  UnpSizeAt = 11,
  HostOsAt = 15,
  FileCrcAt = 16,
  FileTimeAt = 20,
  UnpVerAt = 24,
  MethodAt = 25,
  NameSizeAt = 26,
  AttrAt = 28,
  // Comment header.
  CommentUnpSizeAt = 7,
  CommentUnpVerAt = 9,
  CommentMethodAt = 10,
  CommentDataCrcAt = 11,
};

// Any block: a 32-bit data size follows at offset 7, and that many bytes follow the header.
constexpr std::uint16_t HasDataSize = 0x8000;

// Main flags.
constexpr std::uint16_t ArcVolume = 0x01;
constexpr std::uint16_t ArcComment = 0x02;
constexpr std::uint16_t ArcSolid = 0x08;

// Entry flags.
constexpr std::uint16_t EntryFromPrevious = 0x01;
constexpr std::uint16_t EntryToNext = 0x02;
constexpr std::uint16_t EntryEncrypted = 0x04;
constexpr std::uint16_t EntryHasComment = 0x08;
constexpr std::uint16_t EntrySolid = 0x10;
constexpr std::uint16_t EntryDictMask = 0xE0;
constexpr int DictionaryShift = 5;
// Codes 0 to 4 name the window an entry was packed for, the listing shows
// them as letters; the decoder unpacks every entry with its 1 MB window.
constexpr int WindowDictionary = 4;     // the 1 MB window, the largest code
constexpr int DirectoryDictionary = 7;  // all three dictionary bits: a directory entry

// DOS attribute bits.
constexpr std::uint32_t AttrReadOnly = 0x01;
constexpr std::uint32_t AttrHidden = 0x02;
constexpr std::uint32_t AttrSystem = 0x04;
constexpr std::uint32_t AttrVolumeLabel = 0x08;
constexpr std::uint32_t AttrDirectory = 0x10;
constexpr std::uint32_t AttrArchive = 0x20;

// Unix-style mode bits of hosts 3 and 5.
constexpr std::uint32_t ModeDirectory = 0x4000;
constexpr std::uint32_t ModeSetUid = 0x800;
constexpr std::uint32_t ModeSetGid = 0x400;

enum HostOs : std::uint8_t { HostMsDos = 0, HostOs2 = 1, HostWin32 = 2, HostUnix = 3, HostMacOs = 4, HostBeOs = 5 };

constexpr std::uint8_t StoredMethod = '0';
constexpr std::uint8_t BestMethod = '5';  // '1' to '5': packed, fastest to best; all unpack alike
constexpr std::uint8_t SupportedVersion = 20;  // version 2.0, the only one unpacked

constexpr int NameCapacity = 260;  // 259 name bytes and a terminating zero

struct MainHeader {
  std::uint16_t head_crc;
  std::uint8_t head_type;
  std::uint16_t head_flags;
  std::uint16_t head_size;
  std::uint16_t reserved16;
  std::uint32_t reserved32;
};

struct EntryHeader {
  std::uint16_t head_crc;
  std::uint8_t head_type;
  std::uint16_t head_flags;
  std::uint16_t head_size;
  std::uint32_t pack_size;
  std::uint32_t unp_size;
  std::uint8_t host_os;
  std::uint32_t file_crc;
  std::uint32_t ftime;
  std::uint8_t unp_ver;
  std::uint8_t method;
  std::uint16_t name_size;
  std::uint32_t attr;
  // Filled on extraction for entries of Unix-like hosts: the stored permission
  // bits with UnixModeValid, which hosts with such permissions apply.
  std::uint32_t unix_mode;
  char name[NameCapacity];
};

// A comment's unp_size is a 16-bit field: the longest comment text.
constexpr unsigned MaxCommentSize = 0xFFFF;

struct CommentHeader {
  std::uint16_t head_crc;
  std::uint8_t head_type;
  std::uint16_t head_flags;
  std::uint16_t head_size;
  std::uint16_t unp_size;
  std::uint8_t unp_ver;
  std::uint8_t method;
  std::uint16_t data_crc;
};

inline int DictionaryCode(const EntryHeader& entry) {
  return (entry.head_flags & EntryDictMask) >> DictionaryShift;
}
inline bool IsDirectoryEntry(const EntryHeader& entry) {
  return DictionaryCode(entry) == DirectoryDictionary;
}

