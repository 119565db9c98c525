// Hand-made archives for tests that need bytes no packer should write: broken
// checksums, sub-blocks, foreign hosts, truncated blocks, long names.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct BuiltEntry {
  BuiltEntry(std::string entry_name, std::string entry_data) : name(std::move(entry_name)), data(std::move(entry_data)) {}
  std::string name;
  std::string data;            // stored as is (method '0') unless packed is given
  std::uint16_t flags = 0;     // entry flags besides HasDataSize
  std::uint8_t host_os = 3;
  std::uint32_t attr = 0100644;
  std::uint32_t ftime = 0x5A8F6B20;  // 2025-04-15 13:25:00
  std::uint8_t unp_ver = 20;
  std::uint8_t method = '0';
  std::int64_t file_crc = -1;  // -1: the CRC-32 of data
  std::int64_t unp_size = -1;  // -1: the size of data
  std::string comment;         // a stored entry comment
};

std::uint32_t Crc32Of(const std::string& data);
// Bytes that do not pack: the same for the same seed.
std::string Noise(std::size_t size, unsigned seed);
std::string Bytes(const std::vector<unsigned char>& v);
std::string MarkerBytes();
std::string MainHeader(std::uint16_t flags = 0, const std::string& comment_block = "");
std::string EntryBlock(const BuiltEntry& entry);
// A block of another type, with or without data.
std::string OtherBlock(std::uint8_t type, const std::string& data, bool with_data_size = true);
// Marker, main header and the given blocks.
std::string Archive(const std::vector<std::string>& blocks, std::uint16_t main_flags = 0);
// Offsets of the file headers of an archive (marker first), in block order.
std::vector<std::size_t> EntryOffsets(const std::string& archive);
// Recomputes the checksum of the file header at offset after a change.
void FixEntryCrc(std::string& archive, std::size_t offset);

// The kivsfx module with an archive appended.
std::string ModuleBytes();
std::string SfxOf(const std::string& archive);
