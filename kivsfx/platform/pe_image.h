// The headers of a Windows program file (PE), read from its first bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/little_endian.h"

// Whether the first `length` bytes of a file begin as a Windows program's
// (with the DOS header's "MZ"): the one test of it, for the module and kivpack.
inline bool IsWindowsProgram(const unsigned char* head, std::size_t length) {
  return length >= 2 && GetLe16(head) == 0x5A4D;  // "MZ"
}

// A Windows program is signed after its archive is appended: the signature's
// certificate table then ends the file, and the archive ends where the table
// begins.  Returns where that table begins, from the security entry of the
// data directory in the PE header found in the first `length` bytes of a file
// of file_size bytes; 0 when those bytes are no PE header, the entry is
// missing, empty or beyond them, or the table it places does not end the
// file.  Any bytes may come: every offset is checked against `length`.
std::uint32_t CertificateTableStart(const unsigned char* image, std::size_t length, std::uint32_t file_size);
