// The whole test command (kivsfx -t) over an arbitrary archive: the input is
// the archive file (or, split at the volume separator, the volumes of a set).
// Every entry is unpacked, stored or packed, plain or enciphered, through the
// block loop, the volume switches inside ReadPackedData and the decoder.
// Standard input is at its end, so a password question gets no answer and
// the run ends with 255.  The test command writes nothing: the current folder
// of the run must stay empty.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "archive/reader.h"
#include "commands/extract.h"
#include "startup/run.h"
#include "fuzz_harness.h"

namespace {
std::string archive_path;
std::string work_dir;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivfuzz::InitProcess(true);
  archive_path = kivfuzz::ScratchDir() + "/setup";
  work_dir = kivfuzz::ScratchDir() + "/cwd";
  kivfuzz::Require(mkdir(work_dir.c_str(), 0700) == 0, "mkdir cwd");
  kivfuzz::Require(chdir(work_dir.c_str()) == 0, "chdir cwd");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kivfuzz::WriteVolumes(archive_path, data, size);
  kivfuzz::ResetModuleState();
  std::strcpy(archive_state.archive_name, archive_path.c_str());
  run_state.command = TestCommand;
  int code = kivfuzz::RunModule([] {
    OpenArchiveFile();
    ExtractArchive();
  });
  // A normal end leaves 0, 1 or 3 in exit_code; a fatal end is a failed
  // volume or close (2), a broken main header (3), or no password (255).
  if (code == -1) {
    int status = run_state.exit_code;
    kivfuzz::Require(status == 0 || status == 1 || status == 3, "test ends with a documented status");
    kivfuzz::Require(archive_state.archive_file == 0, "the test command closes the archive");
  } else {
    kivfuzz::Require(code == 2 || code == 3 || code == 255, "test ends fatally with a documented status");
  }
  kivfuzz::Require(kivfuzz::FolderIsEmpty(work_dir), "the test command writes nothing");
  kivfuzz::ResetModuleState();
  return 0;
}
