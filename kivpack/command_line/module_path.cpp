#include "command_line/module_path.h"

#include <unistd.h>

// KIV_MODULE_DIR, the module folder as the build configured it, is relative
// to the folder of the installed kivpack unless a packager gave an absolute
// one.

bool ParseModuleTarget(const std::string& name, ModuleTarget& target) {
  if (name == "posix") target = ModuleTarget::Posix;
  else if (name == "windows") target = ModuleTarget::Windows;
  else return false;
  return true;
}

std::string ProgramFolder() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string path(self, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
}

bool FindModule(const std::string& program_folder, ModuleTarget target, std::string& path, std::string& message) {
  const std::string file = target == ModuleTarget::Windows ? "kivsfx.exe" : "kivsfx";
  const std::string module_dir = KIV_MODULE_DIR;
  const std::string installed = (module_dir[0] == '/' ? module_dir : program_folder + module_dir) + "/" + file;
  for (const std::string& candidate : {program_folder + file, installed}) {
    if (access(candidate.c_str(), R_OK) == 0) {
      path = candidate;
      return true;
    }
  }
  message = "no self-extracting module for " + std::string(target == ModuleTarget::Windows ? "Windows" : "POSIX") +
            " (looked for " + program_folder + file + " and " + installed + "); give one with --module FILE";
  return false;
}
