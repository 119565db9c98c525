// The run: start-up, the one command, and the normal end.
#pragma once
#include <cstdint>

// A hosting program (kivpack's reading verbs) reaches the run through this
// header: the run's state and user, and the commands it runs or borrows from.
#include "commands/extract.h"
#include "commands/list.h"
#include "runtime/run_state.h"
#include "runtime/run_user.h"

[[noreturn]] void RunProgram(int argc, char** argv);
void DispatchCommand();
void ShowHelp();
// What a program that hosts the module's run tells it, in place of the
// module's own command line and image.
struct HostedRun {
  Command command;
  bool overwrite_all;           // existing files are replaced, never asked about
  bool removable_drives_asked;  // a missing volume on a removable drive is asked for
  std::uint32_t archive_end;    // where a signed program's certificate table begins; 0: none
  const char* archive_name;     // as the module opens it and derives the further volumes' names
};

// A run of the module's reader and commands inside another program (kivpack's
// reading verbs): user answers it from now on, the process is guarded as the
// module's own run guards it, the run's end goes to user.end, the run starts
// (StartRun) with the command and the archive of run, and the archive is
// opened.  The program then runs its command (ExtractArchive, or its own
// listing over WalkArchive); a name longer than the module takes is cut.
void StartHostedRun(const RunUser& user, const HostedRun& run);
// What every command needs before it starts: the decoder's input buffer,
// the CRC table and the run's state as new.
void StartRun();
void ResetRunState();

// Selects the command from the raw command line: the letter of the switch
// (any case) when it names one, else extraction.
Command SelectCommand(const char* command_line);
