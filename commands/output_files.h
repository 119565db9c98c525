// Output files and directories of the extract command.
#pragma once
#include <cstdint>

#include "platform/files.h"

FileHandle CreateOutputFile(char* path, bool* skipped);
void ExtractDirectoryEntry(char* path, std::uint32_t attributes);
void CreatePathTo(char* path);
void FinishOutputFile(FileHandle& file, const char* path, bool crc_failed);
void SetOutputFileTime(FileHandle file);
