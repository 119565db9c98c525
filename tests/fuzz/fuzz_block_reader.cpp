// The block reader as the list command walks it: the input is the archive
// file (or, split at the volume separator, the volumes of a set), listed by
// ListArchive with standard input at its end.  Detection, the marker search, the
// main, file and comment headers, archive and entry comments, sub-blocks and
// the move from one volume to the next all read these bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "archive/reader.h"
#include "commands/list.h"
#include "startup/run.h"
#include "fuzz_harness.h"

namespace {
std::string archive_path;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivfuzz::InitProcess(true);
  archive_path = kivfuzz::ScratchDir() + "/setup";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kivfuzz::WriteVolumes(archive_path, data, size);
  kivfuzz::ResetModuleState();
  std::strcpy(archive_state.archive_name, archive_path.c_str());
  run_state.command = ListCommand;
  int code = kivfuzz::RunModule([] {
    OpenArchiveFile();
    ListArchive();
  });
  // The listing ends normally, or fatally with one of its documented codes:
  // not an archive or a failed close (2), a broken main header (3), the user
  // quit at a comment's page prompt (255, never with standard input at its
  // end, but not wrong either).
  kivfuzz::Require(code == -1 || code == 2 || code == 3 || code == 255, "list ends with a documented status");
  kivfuzz::Require(code != -1 || archive_state.archive_file == 0, "the list closes the archive");
  kivfuzz::ResetModuleState();
  return 0;
}
