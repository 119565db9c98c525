#include "command_line/module_path.h"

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
  const std::string installed = (module_dir[0] == '/' || RootLength(module_dir) != 0 ? module_dir : program_folder + module_dir) + "/" + file;
  for (const std::string& candidate : {program_folder + file, installed}) {
    if (IsReadable(candidate)) {
      path = candidate;
      return true;
    }
  }
  message = "no self-extracting module for " + std::string(target == ModuleTarget::Windows ? "Windows" : "POSIX") +
            " (looked for " + program_folder + file + " and " + installed + "); give one with --module FILE";
  return false;
}
