// The run: start-up, the one command, the fatal and the normal end.
#include "frontend/run.h"

#include <cstring>

#include "archive/crc32.h"
#include "archive/reader.h"
#include "commands/extract.h"
#include "commands/list.h"
#include "crypt/cipher.h"
#include "frontend/console.h"
#include "platform/process.h"
#include "unpack/data_path.h"

RunState run_state;
WorkBuffers work_buffers;

Command SelectCommand(const char* command_line) {
  // The switch starts at the first '-' after a blank, or at any '/'.  Quotes
  // are not interpreted; only the first character of the first switch counts.
  const char* p = command_line;
  for (; *p != '\0'; p++) {
    if (*p == '/') break;
    if (*p == ' ' && p[1] == '-') {
      p++;
      break;
    }
  }
  if (*p == '\0') return 'X';
  int letter = UpperOem(static_cast<unsigned char>(p[1]));
  if (letter == '?' || letter == 'T' || letter == 'V') return static_cast<Command>(letter);
  return 'X';
}

void ShowHelp() {
  static const MessageId help[] = {105, 106, 107, 108, 109};
  for (MessageId id : help) ConsolePrint("%s", GetMessageText(id));
  ConsolePrint("\n");
}

// Runs inside a break of the run: writes memory, nothing else.
static void OnBreak() { WipePassword(); }

void RunProgram(int argc, char** argv) {
  InitHost(argc, argv);
  ProtectProcessMemory();
  InstallBreakHandler(OnBreak);
  ArchiveState& archive = archive_state;
  if (!ProgramPath(archive.archive_name, sizeof archive.archive_name)) archive.archive_name[0] = '\0';
  archive.drive_index = DriveIndexOfPath(archive.archive_name);
  if (archive.drive_index == -1) archive.drive_index = CurrentDriveIndex();

  run_state.command = SelectCommand(RawCommandLine());
  if (run_state.command == '?') {
    ShowHelp();
    AbortRun(NoMessage, HelpShown);
  }
  bit_input.data = static_cast<unsigned char*>(AllocateMemory(InputBufferSize));
  if (bit_input.data == nullptr) AbortRun(Memory, MemoryError);
  BuildCrcTable();
  ResetRunState();
  DispatchCommand();
  ReleaseState(FreeBuffers);
  EndProcess(run_state.exit_code);
}

void DispatchCommand() {
  if (run_state.command == 'V') RunList();
  else RunExtract();
  ConsolePrint("\n");
}

void ResetRunState() {
  run_state.partial_output_name[0] = '\0';
  run_state.output_file = 0;
  archive_state.archive_file = 0;
  run_state.overwrite_all = false;
}

// A volatile walk, so that the wipe is never optimised away as a dead store.
static void WipeBytes(void* bytes, std::size_t size) {
  volatile unsigned char* p = static_cast<unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; i++) p[i] = 0;
}

void WipePassword() {
  // The cipher state is the password in another form: it goes with it.
  WipeBytes(run_state.password, sizeof run_state.password);
  WipeBytes(&cipher_state, sizeof cipher_state);
}

void FreeWorkBuffers() {
  ReleaseMemory(work_buffers.window);
  ReleaseMemory(work_buffers.search_buffer);
  ReleaseMemory(work_buffers.comment_buffer);
  work_buffers = {};
}

void ReleaseState(unsigned flags) {
  WipePassword();
  if (flags & CloseFiles) {
    if (archive_state.archive_file != 0) CloseFile(archive_state.archive_file);
    archive_state.archive_file = 0;
    if (run_state.output_file != 0) CloseFile(run_state.output_file);
    run_state.output_file = 0;
    if (run_state.partial_output_name[0] != '\0' && run_state.command == 'X')
      DiscardTemporaryFile(run_state.partial_output_name);
    run_state.partial_output_name[0] = '\0';
  }
  if (flags & FreeBuffers) FreeWorkBuffers();
}

void AbortRun(ErrorKind kind, int exit_code) {
  if (kind != NoMessage) {
    MessageId id = kind == Write ? 113 : kind == Read ? 114 : kind == Close ? 116 : 117;
    ConsolePrint("\n%s\n%s\n", GetMessageText(id), GetMessageText(119));
  }
  ReleaseState(FreeBuffers | CloseFiles);
  EndProcess(exit_code);
}

void CloseFileOrAbort(FileHandle& file) {
  if (file == 0) return;
  // Recorded absent before the close, so that the fatal end never closes it twice.
  FileHandle closing = file;
  file = 0;
  if (CloseFile(closing) != 0) AbortRun(Close, FatalError);
}
