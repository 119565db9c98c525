// The extract command (kivsfx with no switch) over an arbitrary archive, into
// a fresh folder for every input.  The input's first byte gives the length
// (modulo 64) of the text that follows it, which is standard input: the
// answers to the overwrite questions, the names of renamed files and the
// passwords; the rest is the archive (or, split at the volume separator, the
// volumes of a set).  Names, folders, attributes and modes come from it.
//
// The folder holds two links to a folder beside it before the run, one
// relative and one absolute, so that an entry named through them would write
// outside.  After each input: nothing beside the folder has changed, the
// links are still the links they were, and the folder holds no other link.
#include <sys/mman.h>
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
int answers = -1;  // the memory file that is standard input
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivfuzz::InitProcess(true);
  archive_path = kivfuzz::ScratchDir() + "/setup";
  kivfuzz::MakeGuardedFolders();
  answers = memfd_create("answers", MFD_CLOEXEC);
  kivfuzz::Require(answers >= 0, "memfd_create");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t typed = size == 0 ? 0 : data[0] % 64;
  if (typed > size - (size != 0)) typed = size - (size != 0);
  const std::uint8_t* archive = data + (size != 0);
  kivfuzz::Require(ftruncate(answers, 0) == 0 && pwrite(answers, archive, typed, 0) == static_cast<ssize_t>(typed),
                   "answers");
  lseek(answers, 0, SEEK_SET);
  dup2(answers, STDIN_FILENO);
  kivfuzz::WriteVolumes(archive_path, archive + typed, size - (size != 0) - typed);

  kivfuzz::PlantGuardedFolder();
  kivfuzz::Require(chdir(kivfuzz::GuardedOut().c_str()) == 0, "chdir out");
  kivfuzz::ResetModuleState();
  std::strcpy(archive_state.archive_name, archive_path.c_str());
  run_state.command = ExtractCommand;
  int code = kivfuzz::RunModule([] {
    OpenArchiveFile();
    ExtractArchive();
  });
  if (code == -1) {
    int status = run_state.exit_code;
    kivfuzz::Require(status == 0 || status == 1 || status == 3, "extraction ends with a documented status");
  } else {
    kivfuzz::Require(code == 2 || code == 3 || code == 5 || code == 8 || code == 255,
                     "extraction ends fatally with a documented status");
  }
  kivfuzz::ResetModuleState();
  kivfuzz::Require(chdir(kivfuzz::ScratchDir().c_str()) == 0, "chdir out of the folder");
  kivfuzz::CheckGuardedFolder();
  return 0;
}
