// The run: its command, its exit status, its fatal end and its clean-up.
#pragma once
#include <cstdint>

#include "archive/format.h"
#include "platform/files.h"

using Command = char;  // 'X' extract, 'T' test, 'V' list

enum ExitCode : int {
  Success = 0,
  Warning = 1,
  FatalError = 2,
  CrcError = 3,
  WriteError = 5,
  OpenError = 6,
  HelpShown = 7,
  MemoryError = 8,
  UserBreak = 255,
};

enum ErrorKind : int {
  NoMessage = -1,
  Write = 2,
  Read = 3,
  Close = 6,
  Memory = 8,
};

constexpr int PasswordCapacity = 128;

struct RunState {
  Command command;
  int exit_code;
  char password[PasswordCapacity];
  FileHandle output_file;
  char partial_output_name[PathCapacity + 32];  // the temporary file of the entry being written
  bool overwrite_all;
};
extern RunState run_state;

// The large work buffers held between allocation and release; absent is null.
struct WorkBuffers {
  unsigned char* window;          // the 1 MB window of the extractor or of a packed comment
  unsigned char* search_buffer;   // the archive search, then a stored archive comment
  unsigned char* comment_buffer;  // an entry comment of the listing
};
extern WorkBuffers work_buffers;

enum ReleaseFlags : unsigned { FreeBuffers = 1, CloseFiles = 2 };

[[noreturn]] void RunProgram(int argc, char** argv);
void DispatchCommand();
void ShowHelp();
[[noreturn]] void AbortRun(ErrorKind kind, int exit_code);
void ReleaseState(unsigned flags);
void ResetRunState();
void FreeWorkBuffers();
// Closes a file that may be absent and records it absent; a failed close is fatal.
void CloseFileOrAbort(FileHandle& file);
void WipePassword();

// Selects the command from the raw command line; '?' is returned for the help.
Command SelectCommand(const char* command_line);
