#include "write/pack_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/format.h"
#include "platform/pe_image.h"
#include "system/arguments.h"
#include "system/host_files.h"
#include "terminal/messages.h"
#include "terminal/password.h"
#include "terminal/progress.h"
#include "write/archive_writer.h"
#include "write/collect.h"
#include "write/module_path.h"

namespace {

// An entry comment is stored in the entry's header, the archive comment in a
// block of its own: each holds what its size field does.
constexpr std::size_t ArchiveCommentLimit = MaxCommentSize;
constexpr std::size_t EntryCommentLimit = 0x7FFF;

// The paths to pack: the PATH operands, and the paths of each -T list where
// it stands among them.
bool PathsToPack(const PackOptions& o, std::vector<std::string>& paths, std::string& message) {
  for (const PathSource& source : o.sources) {
    if (!source.list) paths.push_back(source.path);
    else if (!ReadPathList(CommandLinePath(source.path), paths, message)) return false;
  }
  if (paths.empty()) message = "no PATH to pack: the -T lists name none";
  return !paths.empty();
}

bool CollectAll(const PackOptions& o, std::vector<PackEntry>& entries, std::uint64_t& passed_over,
                std::string& message) {
  std::vector<std::string> paths;
  if (!PathsToPack(o, paths, message)) return false;
  CollectRules rules;
  rules.excludes = o.excludes;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    if (!ParseSourceDateEpoch(epoch, rules.latest_time)) {
      message = std::string("SOURCE_DATE_EPOCH: \"") + epoch + "\" is not a number of seconds since 1970 (digits only)";
      return false;
    }
    rules.clamp_time = true;
  }
  rules.output = IdentityOf(o.output);
  for (const std::string& path : paths)
    if (!CollectEntries(path, rules, entries, passed_over, message)) return false;
  if (entries.empty()) message = "nothing to pack; no archive written";
  return !entries.empty();
}

// The target, decided here once: a self-extracting program is made for its
// module (one that --module names by what it is), a plain archive for the host that makes it.
bool ReadModule(const PackOptions& o, WriteInputs& in, std::string& message) {
  in.windows_target = HostIsWindows;
  if (!o.sfx) return true;
  std::string path = o.module;
  if (path.empty() && !FindModule(ProgramFolder(), o.target, path, message)) return false;
  std::string bytes;
  if (!ReadHostFile(path, bytes, message)) return false;
  in.module.assign(bytes.begin(), bytes.end());
  in.windows_target = o.module.empty() ? o.target == ModuleTarget::Windows
                                       : IsWindowsProgram(in.module.data(), in.module.size());
  return true;
}

bool ReadComment(const std::string& file, const char* kind, std::size_t limit, std::string& text,
                 std::string& message) {
  text.clear();
  if (!ReadHostFile(file, text, message)) return false;
  if (text.size() <= limit) return true;
  message = file + ": " + kind + " holds at most " + std::to_string(limit) + " bytes";
  return false;
}

// The archive comment and each --entry-comment, given to the entry stored
// under its NAME.
bool ReadComments(const PackOptions& o, std::vector<PackEntry>& entries, WriteInputs& in, std::string& message) {
  if (!o.comment_file.empty() && !ReadComment(o.comment_file, "a comment", ArchiveCommentLimit, in.comment, message)) return false;
  for (const auto& [name, file] : o.entry_comments) {
    PackEntry* target = nullptr;
    for (PackEntry& entry : entries)
      if (entry.name == name) target = &entry;
    if (target == nullptr) {
      message = "--entry-comment: no entry is stored as " + name;
      return false;
    }
    if (!ReadComment(file, "an entry comment", EntryCommentLimit, target->comment, message)) return false;
  }
  return true;
}

const char* Plural(std::uint64_t count, const char* one, const char* more) { return count == 1 ? one : more; }

// The closing line: what went in, what came out, and how long it took.  The
// ratio is the archive's own: a self-extracting module in front of it is
// counted apart, or a small archive would seem to grow a thousandfold.
void PrintSummary(const PackOptions& o, const PackSummary& s) {
  const std::uint64_t archive_bytes = s.output_bytes - s.module_bytes;
  double ratio = s.input_bytes == 0 ? 0 : 100.0 * static_cast<double>(archive_bytes) / static_cast<double>(s.input_bytes);
  std::printf("%s: %llu %s, %llu bytes packed into %llu (%.1f%%)", Printable(o.output).c_str(),
              static_cast<unsigned long long>(s.entries), Plural(s.entries, "entry", "entries"),
              static_cast<unsigned long long>(s.input_bytes), static_cast<unsigned long long>(archive_bytes), ratio);
  if (s.module_bytes != 0)
    std::printf(", with the module's %llu: %llu bytes in all", static_cast<unsigned long long>(s.module_bytes),
                static_cast<unsigned long long>(s.output_bytes));
  std::printf(", in %.1f s\n", ElapsedSeconds());
}

// What was named one by one above, counted once more at the end.
void WarnOfWhatIsMissing(std::uint64_t passed_over, const PackSummary& s) {
  if (passed_over != 0)
    ReportWarning(std::to_string(passed_over) + " " + Plural(passed_over, "file", "files") +
                  " not stored (named above); the archive holds the rest");
  if (s.changed_files != 0)
    ReportWarning(std::to_string(s.changed_files) + " " + Plural(s.changed_files, "file", "files") +
                  " changed while read: pack again to have them as they are now");
  if (s.refused_names != 0)
    ReportWarning(std::to_string(s.refused_names) + " " + Plural(s.refused_names, "name", "names") +
                  " that Windows refuses packed (named above): the Windows module will not extract " +
                  Plural(s.refused_names, "it", "them"));
}

bool Pack(const PackOptions& o, std::string& message) {
  std::vector<PackEntry> entries;
  std::uint64_t passed_over = 0;
  WriteInputs in;
  if (!CollectAll(o, entries, passed_over, message) || !ReadModule(o, in, message) ||
      !ReadComments(o, entries, in, message) || !ReadPassword(o.password_file, o.ask_password, in.password, message))
    return false;
  PackSummary summary;
  bool ok = WriteArchive(o, in, entries, summary, message);
  std::fill(in.password.begin(), in.password.end(), '\0');
  if (!ok) return false;
  if (!o.quiet) PrintSummary(o, summary);
  WarnOfWhatIsMissing(passed_over + summary.passed_over, summary);
  return true;
}

}  // namespace

int RunPacking(const PackOptions& options) {
  std::string message;
  if (!Pack(options, message)) ReportError(message);
  return RunStatus();
}
