#include "read/read_archive.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archive/volume_names.h"
#include "terminal/messages.h"
#include "terminal/password.h"
#include "read/read_answers.h"
#include "read/read_list.h"
#include "platform/files.h"
#include "platform/pe_image.h"
#include "startup/run.h"
#include "system/host_files.h"
#include "system/source_facts.h"

// What the head of the archive's file tells: whether it is a Windows
// program, and where a signed one's archive ends, at its certificate table
// (platform/pe_image.h; 0 when the file is no signed PE program).
struct ProgramHead {
  bool windows_program = false;
  std::uint32_t signature_start = 0;
};

static ProgramHead ReadProgramHead(const std::string& file) {
  ProgramHead found;
  FILE* in = OpenHostFile(file, "rb");
  if (in == nullptr) return found;
  unsigned char head[1024];
  std::size_t got = std::fread(head, 1, sizeof head, in);
  long size = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : -1;
  std::fclose(in);
  found.windows_program = IsWindowsProgram(head, got);
  // The module reads no file of 4 GiB or more, nor do these verbs.
  if (size >= 0 && static_cast<std::uint64_t>(size) <= 0xFFFFFFFF)
    found.signature_start = CertificateTableStart(head, got, static_cast<std::uint32_t>(size));
  return found;
}

// The archive's name as the module opens it and its further volumes: below
// another folder, the name it has from the current one.
static bool ModuleArchiveName(const ReadOptions& o, std::string& archive_name, std::string& message) {
  std::string name = o.archive;
  if (!o.directory.empty() && !name.empty() && RootLength(name) == 0 && name[0] != '/') {
    std::string here;
    if (!CurrentFolder(here, message)) return false;
    name = here + "/" + name;
  }
  std::string module_name;
  if (!ModuleFileName(name, module_name)) {
    message = o.archive + ": the name has a character that the console's code page cannot hold";
    return false;
  }
  if (module_name.size() + 1 > static_cast<std::size_t>(ArchiveNameCapacity)) {
    message = o.archive + ": the name is too long";
    return false;
  }
  archive_name = module_name;
  return true;
}

// The stored time of each folder extracted, once the files inside it are
// written, as tar does: the host's own reading of a stored local time, as
// every extracted file gets it.
static void SetFolderTimes() {
  for (const auto& [path, dos_time] : read_state.folder_times) {
    std::uintptr_t folder = OpenFolderForTime(path);
    if (folder == 0) continue;
    SetFileDosTime(static_cast<FileHandle>(folder), dos_time);
    CloseFolderForTime(folder);
  }
}

int ReadArchive(const ReadOptions& options, const RunUser& user) {
  SetReadOptions(options);

  std::string message;
  if (!options.password_file.empty() && !ReadPassword(options.password_file, false, read_state.password, message)) {
    ReportError(message);
    return StatusFailed;
  }
  if (!IsRegularFile(options.archive, message)) {
    ReportError(message);
    return StatusFailed;
  }
  // Read before the current folder changes.  A Windows program takes its
  // password in the console's code page, and kivpack packs one for code page
  // 850: the same password given here in UTF-8 is taken as that console
  // gives it.
  const ProgramHead head = ReadProgramHead(options.archive);
  read_state.windows_program = head.windows_program;
  std::string archive_name;
  if (!ModuleArchiveName(options, archive_name, message)) {
    ReportError(message);
    return StatusFailed;
  }
  if (!options.directory.empty() && !EnterFolder(options.directory, message)) {
    ReportError(message);
    return StatusFailed;
  }

  // The module's start-up, but for the command line: kivpack answers the
  // run and ends it.  Removable drives are never asked for: a missing volume
  // ends the run.
  StartHostedRun(user, {.command = options.verb == ReadVerb::List   ? ListCommand
                                           : options.verb == ReadVerb::Test ? TestCommand
                                                                            : ExtractCommand,
                                .overwrite_all = options.overwrite == Overwrite::Always,
                                .removable_drives_asked = false,
                                .archive_end = head.signature_start,
                                .archive_name = archive_name.c_str()});
  int status = 0;
  if (options.verb == ReadVerb::List) status = ListOpenArchive();
  else ExtractArchive();
  SetFolderTimes();
  std::fputs("\n", stdout);
  ReleaseState(FreeBuffers);
  std::fill(read_state.password.begin(), read_state.password.end(), '\0');
  std::fflush(stdout);

  status = std::max(status, ReadStatus(run_state.exit_code));
  for (std::size_t i = 0; i < read_state.wanted.size(); i++) {
    if (read_state.matched[i]) continue;
    ReportWarning(options.paths[i] + ": not in the archive");
    status = std::max(status, static_cast<int>(StatusWarned));
  }
  return status;
}
