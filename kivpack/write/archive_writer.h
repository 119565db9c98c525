// Writing Kiv 2.0 archives, self-extracting programs and volume sets.
#pragma once
#include <string>
#include <vector>

#include "write/pack_state.h"

// Packs entries as options say, and counts what was done in summary.
// Returns false with message set on failure; nothing is then left of the
// output, and a file that stood under its name is as it was.
bool WriteArchive(const PackOptions& options, const std::vector<PackEntry>& entries, const std::string& password,
                  PackSummary& summary, std::string& message);

