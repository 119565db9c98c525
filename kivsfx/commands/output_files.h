// Output files and directories of the extract command.
#pragma once
#include <cstdint>

#include "platform/files.h"

// Asks before an existing name is replaced, then opens a temporary file for
// the entry (its name in run_state.partial_output_name); 0 when the entry is
// skipped (skipped set) or the file cannot be created.
FileHandle CreateOutputFile(char* path, bool* skipped);
// Makes the folder of a folder entry (one that is there already will do);
// false, said on the console, when it cannot be made.
bool ExtractDirectoryEntry(char* path, std::uint32_t attributes);
void CreatePathTo(char* path);
// Sets the time, closes, and gives the finished file its attributes and its
// name (path), or removes it when its check failed; what had the name stays
// untouched until then.  false when it could not take the name.
bool FinishOutputFile(FileHandle& file, const char* path, bool crc_failed);
void SetOutputFileTime(FileHandle file);
