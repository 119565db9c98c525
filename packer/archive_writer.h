// Writing Kiv 2.0 archives, self-extracting programs and volume sets.
#pragma once
#include <string>
#include <vector>

#include "packer/pack_state.h"

// Packs entries as options say, and counts what was done in summary.
// Returns false with message set on failure; nothing is then left of the
// output, and a file that stood under its name is as it was.
bool WriteArchive(const PackOptions& options, const std::vector<PackEntry>& entries, const std::string& password,
                  PackSummary& summary, std::string& message);

// The checksum of a header image: the low 16 bits of the complemented CRC-32
// of its first covered bytes after the checksum itself.
std::uint16_t HeaderCrc(const std::vector<unsigned char>& bytes, std::size_t covered);

// The bytes of one header, checksum included; exposed for tests that build
// archives no packer should write.
std::vector<unsigned char> MainHeaderBytes(std::uint16_t flags, const std::vector<unsigned char>& comment_block);
std::vector<unsigned char> CommentBlockBytes(const std::vector<unsigned char>& text, int level);
std::vector<unsigned char> EntryHeaderBytes(std::uint16_t flags, std::uint32_t pack_size, std::uint32_t unp_size,
                                            std::uint8_t host_os, std::uint32_t file_crc, std::uint32_t ftime,
                                            std::uint8_t unp_ver, std::uint8_t method, const std::string& name,
                                            std::uint32_t attr, const std::vector<unsigned char>& comment_block);
