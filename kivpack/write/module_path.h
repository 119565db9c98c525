// Where kivpack finds the self-extracting modules that it puts in front of
// archives: beside itself in a build folder, in the module folder of an
// installed tree.
#pragma once
#include <string>

#include "write/pack_state.h"

// "posix" or "windows"; false for any other name.
bool ParseModuleTarget(const std::string& name, ModuleTarget& target);

// The module for target, looked for beside program_folder first, then in the
// module folder of an installed tree relative to it.  False with message set
// when neither holds one.
bool FindModule(const std::string& program_folder, ModuleTarget target, std::string& path, std::string& message);
