// Writing Kiv 2.0 archives, self-extracting programs and volume sets.
#pragma once
#include <string>
#include <vector>

#include "write/pack_state.h"

// Packs entries as options say, for the target and with the module, comment
// and password of inputs, and counts what was done in summary.  Returns false
// with message set on failure; nothing is then left of the output, and a file
// that stood under its name is as it was.
bool WriteArchive(const PackOptions& options, const WriteInputs& inputs, const std::vector<PackEntry>& entries,
                  PackSummary& summary, std::string& message);

