// The list command.
#pragma once
#include <cstdint>

// Lists the archive open in archive_state and the volumes after it, and closes it.
void ListArchive();
int PackRatio(std::int32_t packed, std::int32_t unpacked);
// Fills digits (11 bytes) with day, month, year, hour and minute, two digits each.
void FormatDosDate(std::uint32_t ftime, char* digits);
void PrintAttributes();
