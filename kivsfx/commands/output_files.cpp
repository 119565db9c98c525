// Putting extracted entries on disk: the overwrite question, missing parent
// directories, directory entries, and the finish of each file.
#include "commands/output_files.h"

#include "archive/reader.h"
#include "runtime/console.h"
#include "runtime/run_user.h"
#include "runtime/run_state.h"

FileHandle CreateOutputFile(char* path, bool* skipped) {
  *skipped = false;
  char* temp_name = run_state.partial_output_name;
  temp_name[0] = '\0';
  // A link at the name counts as a file there: it is asked about, and replaced
  // itself, never written through.
  NameKind taken;
  while ((taken = KindOfName(path)) != NameFree && !run_state.overwrite_all) {
    Answer choice = run_user->ask_overwrite(path);
    if (choice == AnswerYes) break;
    if (choice == AnswerNo || choice == NoAnswer) {  // no answer can be read: the file is kept
      *skipped = true;
      return 0;
    }
    if (choice == AnswerAll) {
      run_state.overwrite_all = true;
      break;
    }
    if (choice == AnswerQuit) AbortRun(NoMessage, UserBreak);
    // A new name (AnswerRename) is asked about in turn, and so is no option.
  }
  // A device or a FIFO is never replaced: writing to one is refused, as ever.
  if (taken == NameDevice) AbortRun(Write, WriteError);
  // No file can take the place of a directory: the entry is refused now,
  // before anything is decoded for it or shown as done.
  if (taken == NameDirectory) return 0;
  FileHandle file = CreateTemporaryFile(path, temp_name, sizeof run_state.partial_output_name);
  if (file == 0) {
    CreatePathTo(path);
    file = CreateTemporaryFile(path, temp_name, sizeof run_state.partial_output_name);
  }
  if (file == 0) temp_name[0] = '\0';
  return file;
}

void CreatePathTo(char* path) {
  for (char* p = path; *p != '\0'; p++) {
    if (!IsPathSeparator(*p)) continue;
    *p = '\0';
    if (MakeDirectory(path, DefaultDirectoryAttributes, 0) == 0) PrintMessage(CreatedFolderLine, ShownName(path));
    *p = '\\';
  }
}

bool ExtractDirectoryEntry(char* path, std::uint32_t attributes) {
  std::uint32_t unix_mode = archive_state.entry.unix_mode;
  int r = MakeDirectory(path, attributes, unix_mode);
  if (r == -1 && !LastErrorIsAlreadyExists()) {
    CreatePathTo(path);
    r = MakeDirectory(path, attributes, unix_mode);
    if (r == -1 && !LastErrorIsAlreadyExists()) {
      PrintMessage(CannotCreateFolder, ShownName(path));
      return false;
    }
  }
  if (r == 0) PrintMessage(CreatedFolderLine, ShownName(path));
  return true;
}

void SetOutputFileTime(FileHandle file) { SetFileDosTime(file, archive_state.entry.ftime); }

bool FinishOutputFile(FileHandle& file, const char* path, bool crc_failed) {
  char* temp_name = run_state.partial_output_name;
  const EntryHeader& e = archive_state.entry;
  SetOutputFileTime(file);
  if (!crc_failed) SetOpenFileAttributes(file, temp_name, e.attr, e.unix_mode);
  CloseFileOrAbort(file);
  bool placed = false;
  if (!crc_failed) placed = PlaceTemporaryFile(temp_name, path) == 0;
  if (!placed) DiscardTemporaryFile(temp_name);
  temp_name[0] = '\0';
  return placed || crc_failed;
}
