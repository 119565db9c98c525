// The list command.
#pragma once
#include <cstdint>

void RunList();
int PackRatio(std::int32_t packed, std::int32_t unpacked);
// Fills digits (11 bytes) with day, month, year, hour and minute, two digits each.
void FormatDosDate(std::uint32_t ftime, char* digits);
void PrintAttributes();
