// The byte images of the archive's headers: the main header, an entry's and a
// comment's, each with its checksum, ready to be written as they are.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The checksum of a header image: the low 16 bits of the complemented CRC-32
// of its first covered bytes after the checksum itself.
std::uint16_t HeaderCrc(const std::vector<unsigned char>& bytes, std::size_t covered);

// The bytes of one header, checksum included.  Tests build archives that no
// packer should write from them too.
std::vector<unsigned char> MainHeaderBytes(std::uint16_t flags, const std::vector<unsigned char>& comment_block);
std::vector<unsigned char> CommentBlockBytes(const std::vector<unsigned char>& text, int level);
std::vector<unsigned char> EntryHeaderBytes(std::uint16_t flags, std::uint32_t pack_size, std::uint32_t unp_size,
                                            std::uint8_t host_os, std::uint32_t file_crc, std::uint32_t ftime,
                                            std::uint8_t unp_ver, std::uint8_t method, const std::string& name,
                                            std::uint32_t attr, const std::vector<unsigned char>& comment_block);
