// What the hosts share of the files kivpack writes: closing them, renaming
// them into place, and discarding them.
#include "system/output_file.h"

#include <cerrno>
#include <cstring>

OutputState output_state;

bool CloseOutput(std::string& message) {
  OutputFile& f = output_state.files.back();
  // An output already closed counts as a success.
  if (f.file == nullptr) return true;
  bool ok = std::fclose(f.file) == 0;
  // Cleared even when fclose fails: the stream is gone either way, and DiscardOutputs would
  // otherwise close it again.
  f.file = nullptr;
  if (!ok) message = f.name + ": " + std::strerror(errno);
  return ok;
}

bool CommitOutputs(std::string& message) {
  BlockCleanupSignals(true);
  bool ok = true;
  for (OutputFile& f : output_state.files) {
    if (f.temp_name.empty()) continue;
    if (!PlaceOutput(f, message)) {
      // Outputs renamed before the failure stay in place, since their temp_name is already empty;
      // only the remaining temporary files are removed.
      RemoveTemporaryOutputs();
      ok = false;
      break;
    }
    f.temp_name.clear();
  }
  BlockCleanupSignals(false);
  return ok;
}

void DiscardOutputs() {
  BlockCleanupSignals(true);
  for (OutputFile& f : output_state.files) {
    if (f.file != nullptr) std::fclose(f.file);
    f.file = nullptr;
  }
  RemoveTemporaryOutputs();
  output_state.files.clear();
  BlockCleanupSignals(false);
}
