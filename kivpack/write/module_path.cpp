#include "write/module_path.h"

#include <vector>

#include "system/host_files.h"
#include "system/source_facts.h"

// KIV_MODULE_DIR, the module folder as the build configured it, is relative
// to the folder of the installed kivpack unless a packager gave an absolute
// one.

bool ParseModuleTarget(const std::string& name, ModuleTarget& target) {
  if (name == "posix") target = ModuleTarget::Posix;
  else if (name == "windows") target = ModuleTarget::Windows;
  else return false;
  return true;
}

bool FindModule(const std::string& program_folder, ModuleTarget target, std::string& path, std::string& message) {
  const std::string file = target == ModuleTarget::Windows ? "kivsfx.exe" : "kivsfx";
  const std::string module_dir = KIV_MODULE_DIR;
  std::vector<std::string> candidates{program_folder + file};
  // kivpack.exe's module folder is its own: one place to look.
  if (module_dir != ".")
    candidates.push_back(
        (module_dir[0] == '/' || RootLength(module_dir) != 0 ? module_dir : program_folder + module_dir) + "/" + file);
  for (const std::string& candidate : candidates) {
    if (IsReadable(candidate)) {
      path = candidate;
      return true;
    }
  }
  std::string looked = candidates[0];
  if (candidates.size() > 1) looked += " and " + candidates[1];
  message = "no self-extracting module for " + std::string(target == ModuleTarget::Windows ? "Windows" : "POSIX") +
            " (looked for " + looked + "); give one with --module FILE";
  return false;
}
