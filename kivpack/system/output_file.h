// The files kivpack writes: each goes to a temporary file beside its name and
// is renamed into place only once the whole archive is written, so that a
// failure, Ctrl+C or a lack of memory leaves nothing of it and no earlier
// file of that name is lost.  An existing file that is not a regular one (a
// device, a FIFO) is written in place and is otherwise left as it was.  Not
// the module's temporary file (CreateTemporaryFile), which keeps one code-page
// name in a fixed buffer, small as the module must be: these are many UTF-8
// names, each renamed only once all of them are written.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct OutputFile {
  std::string name;       // where it ends up
  std::string temp_name;  // empty when written in place
  std::FILE* file = nullptr;
};

// Process-wide: the files being written, and the temporary names that a
// signal must remove.
struct OutputState {
  std::vector<OutputFile> files;
  bool executable = false;  // the first file is a program
};
extern OutputState output_state;

// Removes the temporary files on SIGINT, SIGTERM, SIGHUP and SIGQUIT before
// the signal ends the process.  Threads started later must block them (see
// BlockCleanupSignals).
void InstallCleanupHandlers();
// Blocks those signals in the calling thread (true) or lets them in again.
void BlockCleanupSignals(bool block);

// Opens the next output file.  Returns false with message set.
bool OpenOutput(const std::string& name, std::string& message);
// Closes the last one opened; false with message set when it could not be
// written out.
bool CloseOutput(std::string& message);
// Renames every temporary file into place.  Returns false with message set,
// the temporary files then removed.
bool CommitOutputs(std::string& message);
// Closes and removes every temporary file; files written in place are left.
void DiscardOutputs();

// The host's part of the above (system/<host>/output_file.cpp), called with
// the cleanup held off: puts the temporary file of f in f.name's place
// (false with message set), and removes every temporary file left.
bool PlaceOutput(const OutputFile& f, std::string& message);
void RemoveTemporaryOutputs();
