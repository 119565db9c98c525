/*
 * Holds the state that the layers share and takes it down at the end of a run. AbortRun prints its
 * message, releases everything through ReleaseState and ends the process; CloseFileOrAbort falls
 * into it when a close fails. Handles go back to 0 and buffer pointers to null once released, so
 * that a second release does not repeat the first.
 */
#include "runtime/run_state.h"

#include "runtime/console.h"
#include "platform/process.h"

RunState run_state;
WorkBuffers work_buffers;

FileHandle* held_archive_file;

void WipeBytes(void* bytes, std::size_t size) {
  volatile unsigned char* p = static_cast<unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; i++) p[i] = 0;
}

void WipePassword() {
  // The cipher state is the password in another form: it goes with it.
  WipeBytes(run_state.password, sizeof run_state.password);
  // Null as long as no layer has registered derived bytes.
  if (run_state.password_derived != nullptr) WipeBytes(run_state.password_derived, run_state.password_derived_size);
}

void FreeWorkBuffers() {
  ReleaseMemory(work_buffers.search_buffer);
  ReleaseMemory(work_buffers.comment_buffer);
  work_buffers = {};
}

// The password goes whatever the flags say.
void ReleaseState(unsigned flags) {
  WipePassword();
  if (flags & CloseFiles) {
    if (held_archive_file != nullptr) {
      if (*held_archive_file != 0) CloseFile(*held_archive_file);
      *held_archive_file = 0;
    }
    if (run_state.output_file != 0) CloseFile(run_state.output_file);
    run_state.output_file = 0;
    // The output is closed by now, so the discard meets no handle of the run's own. An empty name
    // means that no entry was being written.
    if (run_state.partial_output_name[0] != '\0' && run_state.command == ExtractCommand)
      DiscardTemporaryFile(run_state.partial_output_name);
    run_state.partial_output_name[0] = '\0';
  }
  if (flags & FreeBuffers) FreeWorkBuffers();
}

void AbortRun(ErrorKind kind, ExitCode exit_code) {
  if (kind != NoMessage) {
    // Memory has no test of its own: it is what remains.
    MessageId id = kind == Write   ? WriteErrorText
                   : kind == Read  ? ReadErrorText
                   : kind == Close ? CloseErrorText
                                   : NotEnoughMemory;
    ConsolePrint("\n%s\n%s\n", GetMessageText(id), GetMessageText(ProgramEnded));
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
