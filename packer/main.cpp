// kivpack: packs files and folders into a Kiv 2.0 archive or a self-extracting program.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "packer/archive_writer.h"
#include "packer/collect.h"
#include "packer/module_path.h"
#include "packer/pack_state.h"
#include "packer/password.h"

// Turns the command line into a PackOptions, then gathers the entries, attaches their comments,
// reads the password and hands everything to WriteArchive. The order matters: entry comments are
// matched against stored names, so collection has to come first, and the password is read last, so
// that a wrong option or an unreadable comment file ends the run before anyone is asked for it.
// Failures leave with status 2 and one line on standard error, except that too few operands print
// the usage text instead.
static const char usage[] =
    "Usage: kivpack [OPTIONS] OUTPUT PATH...\n"
    "Packs each PATH and everything below it into the Kiv 2.0 archive OUTPUT,\n"
    "stored under the path as given (leading '/' and '..' components dropped).\n"
    "\n"
    "Options:\n"
    "  --sfx                 write OUTPUT as a self-extracting program\n"
    "  --target posix|windows  the installed module that --sfx puts in front (default posix)\n"
    "  --module FILE         the self-extracting module, instead of the installed one\n"
    "  --level N             0 stores, 1 packs fastest ... 5 packs best (default 3)\n"
    "  --solid               one packed stream over all entries (better ratio)\n"
    "  --password            encrypt; the password is asked on the terminal\n"
    "  --password-file FILE  encrypt with the first line of FILE ('-': standard input)\n"
    "  --volume-size SIZE    split into volumes of SIZE bytes (suffixes k, M, G)\n"
    "  --comment-file FILE   the archive comment\n"
    "  --entry-comment NAME=FILE  a comment for the entry stored as NAME\n"
    "  -h, --help            show this help\n"
    "  --version             show the version\n";

// Returns the exit status, so that main can report and leave in one statement.
static int Fail(const std::string& message) {
  std::fprintf(stderr, "kivpack: %s\n", message.c_str());
  return 2;
}

// SIZE with an optional k, M or G suffix (powers of 1024).
static bool ParseSize(const char* text, std::uint64_t& size) {
  char* end;
  // strtoull sets errno on overflow but does not clear it on success, so an older error would
  // otherwise make a good number look bad.
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || errno != 0) return false;
  // For 1440k, value is 1440 and end stops at the k, so unit becomes 1024 and size 1474560.
  // Without a suffix unit stays 1.
  std::uint64_t unit = 1;
  if (*end == 'k' || *end == 'K') unit = 1024, end++;
  else if (*end == 'M') unit = 1024 * 1024, end++;
  else if (*end == 'G') unit = 1024 * 1024 * 1024, end++;
  // Anything after the suffix is refused, as in 10kB. Zero is refused because a volume_size of 0
  // stands for a single volume.
  if (*end != '\0' || value == 0) return false;
  size = value * unit;
  return true;
}

int main(int argc, char** argv) {
  PackOptions o;
  ModuleTarget target = ModuleTarget::Posix;
  bool target_given = false;
  std::vector<std::string> operands;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // Captures i by reference and moves it on, so the loop does not read the value again as an
    // option. A lambda cannot return from main, hence the exit when the value is missing.
    auto value = [&](const char* option) -> const char* {
      if (i + 1 >= argc) {
        Fail(std::string(option) + " needs a value");
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::puts("kivpack " KIV_VERSION " (Kiv 2.0 archives)");
      return 0;
    } else if (arg == "--sfx") {
      o.sfx = true;
    } else if (arg == "--target") {
      if (!ParseModuleTarget(value("--target"), target)) return Fail("--target takes posix or windows");
      // Remembered apart from target, whose default is also Posix, so that an explicit --target
      // without --sfx can be refused below.
      target_given = true;
    } else if (arg == "--module") {
      o.module = value("--module");
    } else if (arg == "--level") {
      const char* v = value("--level");
      if (std::strlen(v) != 1 || v[0] < '0' || v[0] > '5') return Fail("--level takes 0 to 5");
      o.level = v[0] - '0';
    } else if (arg == "--solid") {
      o.solid = true;
    } else if (arg == "--password") {
      o.ask_password = true;
    } else if (arg == "--password-file") {
      o.password_file = value("--password-file");
    } else if (arg == "--volume-size") {
      if (!ParseSize(value("--volume-size"), o.volume_size)) return Fail("--volume-size takes a size such as 1440k");
    } else if (arg == "--comment-file") {
      o.comment_file = value("--comment-file");
    } else if (arg == "--entry-comment") {
      std::string v = value("--entry-comment");
      // The split is at the first '=': a=b=c gives the name a and the file b=c.
      std::size_t eq = v.find('=');
      if (eq == std::string::npos || eq == 0) return Fail("--entry-comment takes NAME=FILE");
      o.entry_comments.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (arg == "--") {
      // Uses up the remaining arguments with the outer loop's own i, so names that begin with '-'
      // can be operands and the outer loop then ends.
      for (i++; i < argc; i++) operands.push_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option " + arg + " (see --help)");
    } else {
      operands.push_back(arg);
    }
  }
  if (operands.size() < 2) {
    std::fputs(usage, stderr);
    return 2;
  }
  o.output = operands[0];
  o.paths.assign(operands.begin() + 1, operands.end());
  std::string message;
  if (target_given && !o.sfx) return Fail("--target needs --sfx");
  // An explicit --module wins: the installed one is looked up only when the path is still empty.
  if (o.sfx && o.module.empty() && !FindModule(ProgramFolder(), target, o.module, message)) return Fail(message);

  std::vector<PackEntry> entries;
  for (const std::string& path : o.paths)
    if (!CollectEntries(path, entries, message)) return Fail(message);
  for (const auto& [name, file] : o.entry_comments) {
    PackEntry* target = nullptr;
    // There is no break, so when several entries share a stored name the last one gets the
    // comment. The pointer stays valid because entries no longer grows here.
    for (PackEntry& entry : entries)
      if (entry.name == name) target = &entry;
    if (target == nullptr) return Fail("--entry-comment: no entry is stored as " + name);
    FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) return Fail(file + ": " + std::strerror(errno));
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) target->comment.append(buffer, n);
    std::fclose(in);
    // Tested on the accumulated text, so two --entry-comment options for one name are joined and
    // share the limit.
    if (target->comment.size() >= 0x8000) return Fail(file + ": an entry comment holds at most 32767 bytes");
  }
  std::string password;
  if (!ReadPassword(o.password_file, o.ask_password, password, message)) return Fail(message);
  bool ok = WriteArchive(o, entries, password, message);
  std::fill(password.begin(), password.end(), '\0');
  if (!ok) return Fail(message);
  return 0;
}
