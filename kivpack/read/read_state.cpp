#include "read/read_state.h"

#include <algorithm>
#include <cstring>

#include "startup/run.h"
#include "system/host_files.h"

ReadState read_state;

int ReadStatus(int module_status) {
  if (module_status == Success) return 0;
  if (module_status == Warning) return 1;
  return 2;
}

// Entry names separate components with '/' or '\', as the host that made
// them did; the paths asked for are compared with either.
static bool SameSeparator(char a, char b) { return a == b || ((a == '/' || a == '\\') && (b == '/' || b == '\\')); }

// The path in the names' own character set (the console's code page on
// Windows); a path that set cannot hold matches no entry.
static std::string WantedForm(std::string path) {
  std::string converted;
  path = ModuleFileName(path, converted) ? converted : std::string(1, '\0');
  while (path.size() >= 2 && path[0] == '.' && (path[1] == '/' || path[1] == '\\')) path.erase(0, 2);
  while (!path.empty() && (path[0] == '/' || path[0] == '\\')) path.erase(0, 1);
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

void SetReadOptions(const ReadOptions& options) {
  read_state.options = options;
  for (const std::string& path : options.paths) read_state.wanted.push_back(WantedForm(path));
  read_state.matched.assign(read_state.wanted.size(), false);
  read_state.comments_shown = options.verb == ReadVerb::List && options.verbose;
}

bool NameWanted(const char* name) {
  const std::vector<std::string>& wanted = read_state.wanted;
  if (wanted.empty()) return true;
  const std::size_t length = std::strlen(name);
  bool any = false;
  for (std::size_t i = 0; i < wanted.size(); i++) {
    const std::string& w = wanted[i];
    if (w.size() > length) continue;
    bool prefix = std::equal(w.begin(), w.end(), name, [](char a, char b) { return SameSeparator(a, b); });
    if (prefix && (length == w.size() || name[w.size()] == '/' || name[w.size()] == '\\')) {
      read_state.matched[i] = true;
      any = true;
    }
  }
  return any;
}
