// The run's own state at the bottom of the module: its command and exit
// status, the password, the output file being written, the large work
// buffers, and the fatal end that every layer above may call.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/files.h"

// The command the run carries out, chosen by the letter of the switch.
enum Command : char {
  ExtractCommand = 'X',
  TestCommand = 'T',
  ListCommand = 'V',
  HelpCommand = '?',  // the help is shown, and the run ends
};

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

// What the fatal end tells before it ends the run.
enum ErrorKind : int {
  NoMessage,  // nothing: the cause was told before, or needs no words
  Write,
  Read,
  Close,
  Memory,
};

constexpr int PasswordCapacity = 128;

struct RunState {
  Command command;
  int exit_code;
  char password[PasswordCapacity];
  FileHandle output_file;
  char partial_output_name[PathCapacity + 32];  // the temporary file of the entry being written
  bool overwrite_all;
  // The bytes derived from the password by the layer above that holds them,
  // wiped with it.
  void* password_derived;
  std::size_t password_derived_size;
};
extern RunState run_state;

// The large work buffers held between allocation and release; absent is null.
struct WorkBuffers {
  unsigned char* search_buffer;   // the archive search, then a stored archive comment
  unsigned char* comment_buffer;  // an entry comment of the listing
};
extern WorkBuffers work_buffers;

enum ReleaseFlags : unsigned { FreeBuffers = 1, CloseFiles = 2 };

[[noreturn]] void AbortRun(ErrorKind kind, ExitCode exit_code);
void ReleaseState(unsigned flags);
void FreeWorkBuffers();
// The archive's handle, owned by the archive layer, which lends it here when
// it opens the archive: the fatal end closes it and records it absent.
extern FileHandle* held_archive_file;
inline void HoldArchiveHandle(FileHandle* handle) { held_archive_file = handle; }
// Closes a file that may be absent and records it absent; a failed close is fatal.
void CloseFileOrAbort(FileHandle& file);
void WipePassword();
// Zeros size bytes by a volatile walk, so that the wipe of a secret is never
// optimised away as a dead store.
void WipeBytes(void* bytes, std::size_t size);
