// What the fuzz targets share: the process set up as the module's start-up
// leaves it, a scratch folder of the process, a fresh run state before every
// input, and the module's fatal end turned into a return.
//
// The module keeps its state in process-wide records that are all zero when a
// real process starts.  A fuzz process runs thousands of inputs one after the
// other, so each input starts from records reset here: an input that fails
// fails the same way when it is replayed alone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace kivfuzz {

// Once per process: the CRC table and the decoder's input buffer, as at
// start-up; a scratch folder removed at exit; standard input at its end.
// With discard_console, standard output goes to /dev/null (unless the
// environment sets KIV_FUZZ_SHOW_OUTPUT, for looking at one input by hand).
void InitProcess(bool discard_console);

// The scratch folder of this process (no trailing '/').
const std::string& ScratchDir();

// Aborts the process with a message on standard error when condition is false:
// the fuzzer then keeps the input as a crash.
void Require(bool condition, const char* what);

// Returns every process-wide record of the module to the state of a process
// that has just started: files left open by a fatal end closed, work buffers
// released, archive, run, unpacker, decoder and cipher records zeroed, the
// decoder's input buffer zeroed, the block reader's header images cleared.
void ResetModuleState();

// Runs body as the module would run it inside the process.  A fatal end
// (EndProcess, from AbortRun and the help) comes back here.  Returns the exit
// code of the fatal end, or -1 when body returned.
int RunModule(void (*body)());

// The fatal end's way back into RunModule, for a run user (runtime/run_user.h)
// whose end a run installs in place of RunModule's.
[[noreturn]] void EndInsideRunModule(int code);

// An extraction folder with a folder beside it that no entry may reach, under
// the scratch folder: base/out, made anew for every input, holds two links
// to base/outside, one relative ("rel") and one absolute ("abs"), so that an
// entry named through them would write outside; base/outside holds one file.
// MakeGuardedFolders once per process; PlantGuardedFolder before an input;
// CheckGuardedFolder after it, with the current folder out of base/out:
// nothing beside out/ has been made, outside/ is as it was, the links are
// still the links they were, no other link was made below out/, which it
// then removes.  Files grow to 8 MiB at most in the process (a write past it
// fails).
void MakeGuardedFolders();
const std::string& GuardedOut();
void PlantGuardedFolder();
void CheckGuardedFolder();

// Files in memory (memfd), as FileHandles of the POSIX backend.  The handle
// stays open for the whole process; Fill replaces the contents and puts the
// position at 0.
FileHandle MemoryFile(const char* name);
void FillMemoryFile(FileHandle file, const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> MemoryFileContents(FileHandle file);

// Multi-volume inputs: the volumes of a set stand one after the other in the
// input, each after the separator below (kept in kiv.dict, so the fuzzer
// learns it).  WriteVolumes writes the first part as base_name and the
// following ones as base_name.k00, .k01, ... (the names the module derives),
// at most MaxVolumes files in all, and removes the files of an earlier input
// that this one does not have.
inline constexpr char VolumeSeparator[] = "--kiv-next-volume--";
inline constexpr int MaxVolumes = 5;
void WriteVolumes(const std::string& base_name, const std::uint8_t* data, std::size_t size);

// Makes the locale name (say "ja_JP.SJIS") from a locale source and a
// character map with localedef, unless it is made, and points LOCPATH at its
// folder: $KIV_FUZZ_LOCALES (the replays share the tests' folder) or one in
// the scratch folder.  Aborts when it cannot be made.
void MakeLocale(const char* name, const char* source, const char* charmap);

// True when the folder holds nothing at all.
bool FolderIsEmpty(const std::string& path);

// Little-endian reads of a fuzz input's header.
inline std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

}  // namespace kivfuzz
