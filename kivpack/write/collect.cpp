#include "write/collect.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "system/arguments.h"
#include "system/host_files.h"
#include "terminal/messages.h"

std::string StoredName(const std::string& path) {
  std::string name;
  std::size_t i = RootLength(path);
  while (i < path.size()) {
    std::size_t end = path.find('/', i);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(i, end - i);
    if (!component.empty() && component != "." && component != "..") {
      if (!name.empty()) name += '/';
      name += component;
    }
    i = end + 1;
  }
  return name;
}

OutputIdentity IdentityOf(const std::string& output) {
  OutputIdentity id;
  SourceFacts facts;
  std::string ignored;
  if (LookAtSource(output, facts, ignored) == LookOutcome::Found) {
    id.exists = true;
    id.file = facts.identity;
    id.size = facts.size;
    id.mtime_ns = facts.mtime_ns;
  }
  return id;
}

// Matches from the start of both; '*' tries each length, shortest first, and
// the last '*' seen is the only one ever retried, as a later match of it
// leaves the earlier ones free.
bool MatchesPattern(const char* pattern, const char* text) {
  const char* star = nullptr;  // the pattern just past the last '*'
  const char* star_text = nullptr;
  for (;;) {
    if (*pattern == '*') {
      while (*pattern == '*') pattern++;
      star = pattern;
      star_text = text;
      continue;
    }
    if (*text == '\0') return *pattern == '\0';
    const unsigned char c = static_cast<unsigned char>(*text);
    const char* next = nullptr;  // the pattern past its element, when that element matches c
    if (*pattern == '?') {
      next = pattern + 1;
    } else if (*pattern == '[') {
      // A set; without its closing ']' the '[' is an ordinary character.
      const char* p = pattern + 1;
      bool negated = *p == '!' || *p == '^';
      if (negated) p++;
      bool in_set = false;
      bool first = true;
      for (; *p != '\0' && (*p != ']' || first); first = false) {
        unsigned char low = static_cast<unsigned char>(*p == '\\' && p[1] != '\0' ? *++p : *p);
        p++;
        unsigned char high = low;
        if (*p == '-' && p[1] != ']' && p[1] != '\0') {
          p++;
          high = static_cast<unsigned char>(*p == '\\' && p[1] != '\0' ? *++p : *p);
          p++;
        }
        if (c >= low && c <= high) in_set = true;
      }
      if (*p == ']') {
        if (in_set != negated) next = p + 1;
      } else if (c == '[') {
        next = pattern + 1;
      }
    } else {
      // A pattern that ends in an escape with nothing to escape matches nothing.
      if (*pattern == '\\' && pattern[1] == '\0') return false;
      const char* literal = *pattern == '\\' ? pattern + 1 : pattern;
      if (*literal != '\0' && static_cast<unsigned char>(*literal) == c) next = literal + 1;
    }
    if (next != nullptr) {
      pattern = next;
      text++;
    } else if (star != nullptr) {
      pattern = star;
      text = ++star_text;
    } else {
      return false;
    }
  }
}

bool Excluded(const std::vector<std::string>& patterns, const std::string& name) {
  if (name.empty()) return false;  // "." or "/": nothing is stored under that name
  for (std::string pattern : patterns) {
    if (pattern.find('/') == std::string::npos) {
      // Any component: "*.o" leaves out every object file, "build" every
      // file or folder of that name, wherever it lies.
      for (std::size_t i = 0; i < name.size();) {
        std::size_t end = std::min(name.find('/', i), name.size());
        if (MatchesPattern(pattern.c_str(), name.substr(i, end - i).c_str())) return true;
        i = end + 1;
      }
      continue;
    }
    while (pattern.compare(0, 1, "/") == 0 || pattern.compare(0, 2, "./") == 0)
      pattern.erase(0, pattern[0] == '/' ? 1 : 2);
    while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
    if (pattern.empty()) continue;
    // The whole name, or a folder above it: what lies below a folder that is
    // left out goes with it, even when named on its own.
    for (std::size_t end = name.find('/');; end = name.find('/', end + 1)) {
      if (MatchesPattern(pattern.c_str(), name.substr(0, end).c_str())) return true;
      if (end == std::string::npos) break;
    }
  }
  return false;
}

bool ParseSourceDateEpoch(const char* text, long long& seconds) {
  if (*text == '\0') return false;
  long long value = 0;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return false;
    int digit = *p - '0';
    if (value > (LLONG_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  seconds = value;
  return true;
}

bool ReadPathList(const std::string& file, std::vector<std::string>& paths, std::string& message) {
  FILE* in = file == "-" ? stdin : OpenHostFile(file, "rb");
  if (in == nullptr) {
    message = file + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  bool failed = !ReadToEnd(in, text);
  int saved = errno;
  if (in != stdin) std::fclose(in);
  const std::string shown = file == "-" ? "standard input" : file;
  if (failed) {
    message = shown + ": " + std::strerror(saved);
    return false;
  }
  std::size_t line_number = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = std::min(text.find('\n', i), text.size());
    std::string line = text.substr(i, end - i);
    i = end + 1;
    line_number++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.find('\0') != std::string::npos) {
      message = shown + ": line " + std::to_string(line_number) + " holds a NUL byte, which no path has";
      return false;
    }
    paths.push_back(CommandLinePath(line));
  }
  return true;
}

// An entry's size is a 32-bit field, and the self-extractor counts what is
// left of an entry in a signed 32-bit number.
constexpr std::uint64_t EntryFieldLimit = std::uint64_t{1} << 32;
constexpr std::uint64_t UnpackLimit = std::uint64_t{1} << 31;

namespace {

struct Walk {
  const CollectRules& rules;
  std::vector<PackEntry>& entries;
  std::uint64_t& passed_over;
  std::string& message;
  // The folders from the PATH down to the one being read, by the file each
  // is: a link back to one of them would lead into the walk again, for ever
  // or until the names run out.
  std::vector<FileIdentity> path;
};

// One word for everything left out because the format cannot hold it: the
// rest is packed, and the exit status tells that something is missing.
void PassOver(Walk& walk, const std::string& source, const char* what) {
  ReportWarning(source + ": " + what + " is not stored");
  walk.passed_over++;
}

// A name the archive cannot give back as it is: '\\' separates folders in
// every stored name (the module and the Windows host read it so), so
// "a\\b.txt" would come back as the file b.txt in a folder a.
bool NameHoldsBackslash(Walk& walk, const std::string& source, const std::string& name) {
  if (name.find('\\') == std::string::npos) return false;
  ReportWarning(source + ": not stored: its name holds '\\', which the archive reads as a folder separator");
  walk.passed_over++;
  return true;
}

// The stored time of a file modified at unix_seconds.  Under
// SOURCE_DATE_EPOCH no time is later than it (as tar's --clamp-mtime), so
// that files touched by a checkout or a build do not change the archive.
// The format stores local times, and the local time zone is kept here too:
// TZ=UTC by default would store times that the self-extractor, which sets
// them as local times, gives back shifted by the zone's offset, and would
// make the same tree give other times with and without the variable.  A
// build that wants the same bytes on machines in other zones sets TZ as
// well, as the manual page says.
std::uint32_t StoredTime(const CollectRules& rules, long long unix_seconds) {
  if (rules.clamp_time && unix_seconds > rules.latest_time) unix_seconds = rules.latest_time;
  return DosTimeOf(unix_seconds);
}

// Whether the file is the output: its identity tells, looked up where the
// listing gave none and the size and time are the output's.
bool IsOutput(const OutputIdentity& output, const std::string& source, SourceFacts& facts) {
  if (!output.exists) return false;
  if (!facts.identity_known) {
    if (facts.size != output.size || facts.mtime_ns != output.mtime_ns) return false;
    std::string ignored;
    if (LookAtSource(source, facts, ignored) != LookOutcome::Found) return false;
  }
  return facts.identity == output.file;
}

// A link is packed as what it leads to (on Windows a junction too); one that
// leads nowhere holds nothing to pack.  known: the facts of source from its
// folder's listing, or null.
bool AddTree(Walk& walk, const std::string& source, const std::string& name, bool operand, const SourceFacts* known) {
  if (Excluded(walk.rules.excludes, name)) return true;
  if (NameHoldsBackslash(walk, source, name)) return true;
  SourceFacts facts;
  if (known != nullptr) {
    facts = *known;
  } else {
    switch (LookAtSource(source, facts, walk.message)) {
      case LookOutcome::Found: break;
      case LookOutcome::LeadsNowhere: PassOver(walk, source, "a link that leads nowhere"); return true;
      case LookOutcome::Loops: PassOver(walk, source, "a link that loops"); return true;
      case LookOutcome::Failed: return false;
    }
  }
  if (IsOutput(walk.rules.output, source, facts)) {
    if (operand) {
      walk.message = source + ": is the output; an archive cannot hold itself";
      return false;
    }
    ReportNote(source + ": is the output, not packed");
    return true;
  }
  PackEntry entry;
  entry.source = source;
  entry.name = name;
  entry.mode = facts.mode;
  entry.attributes = facts.attributes;
  entry.dos_time = StoredTime(walk.rules, facts.mtime_seconds);
  if (facts.kind == SourceKind::Folder) {
    for (const FileIdentity& above : walk.path)
      if (above == facts.identity) {
        PassOver(walk, source, "a link to a folder above it (a loop)");
        return true;
      }
    entry.directory = true;
    if (!name.empty()) walk.entries.push_back(entry);
    std::vector<FolderEntry> children;
    if (!ListFolder(source, children, walk.message)) return false;
    // Byte order, whatever order the folder gives and whatever the locale:
    // the same tree gives the same archive on every machine.
    std::sort(children.begin(), children.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    walk.path.push_back(facts.identity);
    for (const FolderEntry& child : children) {
      const std::string& leaf = child.name;
      std::string child_source = source.empty() || source.back() == '/' ? source + leaf : source + "/" + leaf;
      if (!AddTree(walk, child_source, name.empty() ? leaf : name + "/" + leaf, false,
                   child.facts_known ? &child.facts : nullptr))
        return false;
    }
    walk.path.pop_back();
    return true;
  }
  if (facts.kind != SourceKind::File) {
    PassOver(walk, source, facts.other_kind);
    return true;
  }
  entry.size = facts.size;
  entry.mtime_ns = facts.mtime_ns;
  if (entry.size >= EntryFieldLimit) {
    walk.message = source + ": 4 GiB or more; an entry of a Kiv archive holds less";
    return false;
  }
  if (entry.size >= UnpackLimit) {
    walk.message = source + ": 2 GiB or more; the self-extractor unpacks entries of less than 2 GiB";
    return false;
  }
  walk.entries.push_back(entry);
  return true;
}

}  // namespace

bool CollectEntries(const std::string& path, const CollectRules& rules, std::vector<PackEntry>& entries,
                    std::uint64_t& passed_over, std::string& message) {
  Walk walk{rules, entries, passed_over, message, {}};
  return AddTree(walk, path, StoredName(path), true, nullptr);
}
