// The run: start-up, the one command, the fatal and the normal end.
#include "startup/run.h"

#include <cstring>

#include "checksum/crc32.h"
#include "archive/reader.h"
#include "commands/extract.h"
#include "commands/list.h"
#include "runtime/console.h"
#include "runtime/run_user.h"
#include "platform/console_io.h"
#include "platform/process.h"
#include "unpack/bit_input.h"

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
  if (*p == '\0') return ExtractCommand;
  int letter = UpperConsoleChar(static_cast<unsigned char>(p[1]));
  if (letter == HelpCommand || letter == TestCommand || letter == ListCommand) return static_cast<Command>(letter);
  return ExtractCommand;
}

void ShowHelp() {
  static const MessageId help[] = {HelpTitle, HelpCommands, HelpExtract, HelpTest, HelpList};
  for (MessageId id : help) ConsolePrint("%s", GetMessageText(id));
  ConsolePrint("\n");
}

// The module's start-up puts the module's own user in force, as a constant,
// so that the module runs no code for it.
constinit const RunUser* run_user = &module_user;

// Guards the process for the run: what it holds kept out of core dumps, and a
// break of the run answered by the user's on_break.  Both starts share it, and
// each keeps it in line: the module has only the one.
[[gnu::always_inline]] static inline void GuardRun() {
  ProtectProcessMemory();
  InstallBreakHandler(run_user->on_break);
}

void RunProgram(int argc, char** argv) {
  InitHost(argc, argv);
  GuardRun();
  ArchiveState& archive = archive_state;
  if (!ProgramPath(archive.archive_name, sizeof archive.archive_name)) archive.archive_name[0] = '\0';
  archive.drive_index = DriveIndexOfPath(archive.archive_name);
  if (archive.drive_index == -1) archive.drive_index = CurrentDriveIndex();

  run_state.command = SelectCommand(RawCommandLine());
  if (run_state.command == HelpCommand) {
    ShowHelp();
    AbortRun(NoMessage, HelpShown);
  }
  StartRun();
  OpenArchiveFile();
  EndArchiveAt(ProgramSignatureStart(archive.archive_file));
  DispatchCommand();
  ReleaseState(FreeBuffers);
  EndProcess(run_state.exit_code);
}

void DispatchCommand() {
  if (run_state.command == ListCommand) ListArchive();
  else ExtractArchive();
  ConsolePrint("\n");
}

void StartHostedRun(const RunUser& user, const HostedRun& run) {
  run_user = &user;
  GuardRun();
  end_process_hook = user.end;
  StartRun();
  run_state.command = run.command;
  run_state.overwrite_all = run.overwrite_all;
  ArchiveState& archive = archive_state;
  std::strncpy(archive.archive_name, run.archive_name, sizeof archive.archive_name - 1);
  archive.archive_name[sizeof archive.archive_name - 1] = '\0';
  archive.drive_index = run.removable_drives_asked ? DriveIndexOfPath(archive.archive_name) : -1;
  OpenArchiveFile();
  EndArchiveAt(run.archive_end);
}

void StartRun() {
  if (!AllocateBitInput()) AbortRun(Memory, MemoryError);
  BuildCrcTable();
  ResetRunState();
}

void ResetRunState() {
  run_state.partial_output_name[0] = '\0';
  run_state.output_file = 0;
  run_state.overwrite_all = false;
}
