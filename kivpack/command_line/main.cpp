// kivpack: packs files and folders into a Kiv 2.0 archive or a self-extracting program.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "write/archive_writer.h"
#include "write/collect.h"
#include "command_line/module_path.h"
#include "system/output_file.h"
#include "write/pack_state.h"
#include "terminal/password.h"
#include "terminal/progress.h"
#include "read/read_archive.h"
#include "platform/process.h"
#include "system/arguments.h"
#include "system/host_files.h"
#include "system/source_facts.h"

// Turns the command line into one run of kivpack, which either packs paths into an archive or
// lists, tests or extracts an existing one. main prepares the host and hands the arguments to
// Pack, which reads all options before it acts on any operand. For reading, Pack passes a
// ReadOptions to ReadArchive and returns its status. For packing, it gathers the paths in
// command-line order, collects the entries, attaches their comments, obtains the password and
// calls WriteArchive last. Failures go through Fail, whose result becomes the exit status.
static const char usage[] =
    "Usage: kivpack [OPTIONS] OUTPUT PATH...\n"
    "       kivpack -l|-t FILE [PATH...]\n"
    "       kivpack -x FILE [-C DIR] [--overwrite=never|always|rename] [PATH...]\n"
    "Packs each PATH and everything below it into the Kiv 2.0 archive OUTPUT,\n"
    "stored under the path as given (leading '/' and '..' components dropped).\n"
    "Lists, tests or extracts the archive FILE: a plain archive, a self-extracting\n"
    "program for POSIX or Windows, or the first volume of a set; never run.\n"
    "\n"
    "Reading:\n"
    "  -l, --list            list the entries (with -v, the comments too)\n"
    "  -t, --test            decode every entry and check it\n"
    "  -x, --extract         extract the entries, or those under the PATHs given\n"
    "  -C, --directory DIR   extract below DIR (made when missing)\n"
    "  --overwrite=WHAT      a file that exists is kept (never, the default),\n"
    "                        replaced (always), or the entry gets the name\n"
    "                        FILE.1, FILE.2, ... (rename)\n"
    "  --password-file FILE  the password of encrypted entries (else asked on\n"
    "                        the terminal, when there is one)\n"
    "\n"
    "Packing:\n"
    "  --sfx                 write OUTPUT as a self-extracting program\n"
    "  --target posix|windows  the installed module that --sfx puts in front (default:\n"
    "                        this system's, posix, or windows for kivpack.exe)\n"
    "  --module FILE         the self-extracting module, instead of the installed one\n"
    "  --level N             0 stores, 1 packs fastest ... 5 packs best (default 3)\n"
    "  --no-solid            pack each entry on its own: a damaged archive then loses\n"
    "                        only the damaged entries, at the cost of a larger archive\n"
    "                        (by default entries are packed as one stream, solid)\n"
    "  --threads N           pack on N threads (default: one per core); the archive\n"
    "                        is the same whatever N\n"
    "  --password            encrypt; the password is asked on the terminal\n"
    "  --password-file FILE  encrypt with the first line of FILE ('-': standard input)\n"
    "  --volume-size SIZE    split into volumes of SIZE bytes (suffixes k, M, G)\n"
    "  --comment-file FILE   the archive comment\n"
    "  --entry-comment NAME=FILE  a comment for the entry stored as NAME\n"
    "  --exclude PATTERN     leave out what matches PATTERN (a shell pattern; without\n"
    "                        '/' it matches any component of a stored name, with '/'\n"
    "                        the whole name); a folder goes with all below it\n"
    "  -T, --files-from FILE  pack the paths listed in FILE too, one a line\n"
    "                        ('-': standard input)\n"
    "  -q, --quiet           print errors and warnings only\n"
    "  -v, --verbose         list each entry as it is added\n"
    "  -h, --help            show this help\n"
    "  --version             show the version\n";

// Prints and hands back exit status 2, so a caller can write return Fail(...). It neither ends the
// process nor removes output, so a caller that goes on after it must do that itself.
static int Fail(const std::string& message) {
  std::fprintf(stderr, "kivpack: %s\n", Printable(message).c_str());
  return 2;
}

// The closing line: what went in, what came out, and how long it took.  The
// ratio is the archive's own: a self-extracting module in front of it is
// counted apart, or a small archive would seem to grow a thousandfold.
static void PrintSummary(const PackOptions& o, const PackSummary& s) {
  // Needs output_bytes to include module_bytes, since the subtraction is unsigned. With 1000000
  // bytes in, 460000 out and a module of 60000, the archive counts as 400000 and the ratio prints
  // as 40.0%.
  const std::uint64_t archive_bytes = s.output_bytes - s.module_bytes;
  // Empty input, such as a single empty file, shows 0.0% instead of dividing by zero.
  double ratio = s.input_bytes == 0 ? 0 : 100.0 * static_cast<double>(archive_bytes) / static_cast<double>(s.input_bytes);
  std::printf("%s: %llu %s, %llu bytes packed into %llu (%.1f%%)", Printable(o.output).c_str(),
              static_cast<unsigned long long>(s.entries), s.entries == 1 ? "entry" : "entries",
              static_cast<unsigned long long>(s.input_bytes), static_cast<unsigned long long>(archive_bytes), ratio);
  if (s.module_bytes != 0)
    std::printf(", with the module's %llu: %llu bytes in all", static_cast<unsigned long long>(s.module_bytes),
                static_cast<unsigned long long>(s.output_bytes));
  std::printf(", in %.1f s\n", ElapsedSeconds());
}

// SIZE with an optional k, M or G suffix (powers of 1024).
static bool ParseSize(const char* text, std::uint64_t& size) {
  char* end;
  // strtoull sets errno on overflow but never clears it, so a value left by an earlier call would
  // make a good number look bad.
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || errno != 0) return false;
  std::uint64_t unit = 1;
  // At most one suffix letter is consumed, and whatever follows it fails the end check below:
  // 1440k gives 1440 * 1024 = 1474560, while 1440kB is refused. Only k is taken in either case.
  if (*end == 'k' || *end == 'K') unit = 1024, end++;
  else if (*end == 'M') unit = 1024 * 1024, end++;
  else if (*end == 'G') unit = 1024 * 1024 * 1024, end++;
  // Zero is refused here, so a successful parse never yields a volume size of 0 from the digits 0.
  // The caller's size stays as it was on each failing return.
  if (*end != '\0' || value == 0) return false;
  size = value * unit;
  return true;
}

// Returns the exit status: 0 for success, 1 when the archive was written with warnings, 2 for a
// failure, or whatever ReadArchive returns for a reading verb. Help and version return at once
// from inside the option loop, so the options after them are not looked at.
static int Pack(const std::vector<std::string>& args) {
  PackOptions o;
  // kivpack.exe makes programs for Windows unless told otherwise.
  ModuleTarget target = HostIsWindows ? ModuleTarget::Windows : ModuleTarget::Posix;
  bool target_given = false;
  std::vector<std::string> operands;
  // A reading verb (-l, -t, -x) reads FILE instead of packing; the options
  // that only packing takes are then refused, the first one named.
  bool reading = false;
  ReadOptions read;
  std::string packing_option;
  bool overwrite_given = false;
  // Each -T list with the number of operands before it: its paths go where
  // it stands on the command line.
  std::vector<std::pair<std::size_t, std::string>> path_lists;
  const std::size_t argc = args.size();
  for (std::size_t i = 0; i < argc; i++) {
    const std::string& arg = args[i];
    // Takes the next argument as the option's value, even one that begins with '-', and moves i
    // past it. It exits directly because a lambda cannot return from Pack. The pointer stays valid
    // because args is not changed during the call.
    auto value = [&](const char* option) -> const char* {
      if (i + 1 >= argc) {
        Fail(std::string(option) + " needs a value");
        std::exit(2);
      }
      return args[++i].c_str();
    };
    if (arg == "-h" || arg == "--help") {
      std::fputs(usage, stdout);
      return 0;
    } else if (arg == "--version") {
      std::puts("kivpack " KIV_VERSION " (Kiv 2.0 archives)\n"
                "Copyright (c) 2026 The kivsfx developers; MIT licence.");
      return 0;
    } else if (arg == "--sfx") {
      packing_option = arg;
      o.sfx = true;
    } else if (arg == "--target") {
      packing_option = arg;
      if (!ParseModuleTarget(value("--target"), target)) return Fail("--target takes posix or windows");
      target_given = true;
    } else if (arg == "--module") {
      packing_option = arg;
      o.module = CommandLinePath(value("--module"));
    } else if (arg == "--level") {
      packing_option = arg;
      const char* v = value("--level");
      // The length test comes first, so 10 or an empty value is refused instead of being read by
      // its first character.
      if (std::strlen(v) != 1 || v[0] < '0' || v[0] > '5') return Fail("--level takes 0 to 5");
      o.level = v[0] - '0';
    } else if (arg == "--solid") {
      packing_option = arg;
      o.solid = true;
    } else if (arg == "--no-solid") {
      packing_option = arg;
      o.solid = false;
    } else if (arg == "--threads") {
      packing_option = arg;
      const char* v = value("--threads");
      char* end;
      long n = std::strtol(v, &end, 10);
      // An empty value or trailing characters fail here. A number too large for long comes back
      // from strtol as the largest long and so fails the upper limit.
      if (*v == '\0' || *end != '\0' || n < 1 || n > 256) return Fail("--threads takes 1 to 256");
      o.threads = static_cast<int>(n);
    } else if (arg == "-l" || arg == "--list" || arg == "-t" || arg == "--test" || arg == "-x" || arg == "--extract") {
      // The second character tells the short forms apart. In the long forms it is '-', so they are
      // compared whole; what matches neither list nor test can only be extract.
      ReadVerb verb = arg[1] == 'l' || arg == "--list" ? ReadVerb::List
                      : arg[1] == 't' || arg == "--test" ? ReadVerb::Test
                                                         : ReadVerb::Extract;
      // Repeating the same verb is harmless; only two different verbs conflict.
      if (reading && verb != read.verb) return Fail("give one of --list, --test and --extract");
      reading = true;
      read.verb = verb;
    } else if (arg == "-C" || arg == "--directory") {
      read.directory = CommandLinePath(value("--directory"));
      // An empty directory later means that the option was not given, so an empty value has to be
      // refused here.
      if (read.directory.empty()) return Fail("--directory needs a folder");
    } else if (arg.rfind("--overwrite", 0) == 0) {
      // The branch matches by prefix, so a longer word such as --overwrites also arrives here and
      // is turned away as unknown. Both --overwrite=WHAT and --overwrite WHAT are accepted.
      if (arg != "--overwrite" && arg.rfind("--overwrite=", 0) != 0) return Fail("unknown option " + arg + " (see --help)");
      std::string what = arg == "--overwrite" ? value("--overwrite") : arg.substr(std::strlen("--overwrite="));
      if (what == "never") read.overwrite = Overwrite::Never;
      else if (what == "always") read.overwrite = Overwrite::Always;
      else if (what == "rename") read.overwrite = Overwrite::Rename;
      else return Fail("--overwrite takes never, always or rename");
      overwrite_given = true;
    } else if (arg == "-q" || arg == "--quiet") {
      // Quiet and verbose each clear the other, so the last one given wins.
      o.quiet = true;
      o.verbose = false;
    } else if (arg == "-v" || arg == "--verbose") {
      o.verbose = true;
      o.quiet = false;
    } else if (arg == "--password") {
      packing_option = arg;
      o.ask_password = true;
    } else if (arg == "--password-file") {
      // Not recorded in packing_option, because reading an encrypted archive takes this option as
      // well.
      o.password_file = value("--password-file");
    } else if (arg == "--volume-size") {
      packing_option = arg;
      if (!ParseSize(value("--volume-size"), o.volume_size)) return Fail("--volume-size takes a size such as 1440k");
      // The self-extractor reads positions in a volume as signed 32-bit numbers.
      if (o.volume_size > 0x7FFFFFFF) return Fail("--volume-size: a volume holds less than 2 GiB");
    } else if (arg == "--comment-file") {
      packing_option = arg;
      o.comment_file = value("--comment-file");
    } else if (arg == "--entry-comment") {
      packing_option = arg;
      std::string v = value("--entry-comment");
      std::size_t eq = v.find('=');
      // The split is at the first '=', so a=b=c gives the name a and the file b=c. The name must
      // not be empty.
      if (eq == std::string::npos || eq == 0) return Fail("--entry-comment takes NAME=FILE");
      o.entry_comments.emplace_back(CommandLinePath(v.substr(0, eq)), v.substr(eq + 1));
    } else if (arg == "--exclude") {
      packing_option = arg;
      o.excludes.push_back(CommandLinePath(value("--exclude")));
    } else if (arg == "-T" || arg == "--files-from") {
      packing_option = arg;
      const char* v = value(arg.c_str());
      path_lists.emplace_back(operands.size(), v);
    } else if (arg == "--") {
      for (i++; i < argc; i++) operands.push_back(args[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Fail("unknown option " + arg + " (see --help)");
    } else {
      // A lone '-' is also an operand, since the branch above needs at least two characters.
      operands.push_back(CommandLinePath(arg));
    }
  }
  if (reading) {
    if (!packing_option.empty()) return Fail(packing_option + " is for packing, not for --list, --test or --extract");
    if (read.verb != ReadVerb::Extract && (!read.directory.empty() || overwrite_given))
      return Fail("--directory and --overwrite go with --extract");
    if (operands.empty()) return Fail("which archive? (see --help)");
    read.archive = operands[0];
    read.paths.assign(operands.begin() + 1, operands.end());
    read.password_file = o.password_file;
    read.verbose = o.verbose;
    return ReadArchive(read);
  }
  // The mirror of the check for reading verbs: without one, the options for extraction are refused
  // instead of being ignored.
  if (!read.directory.empty() || overwrite_given) return Fail("--directory and --overwrite go with --extract");
  // The first operand is the output. Paths may come from -T lists alone, so one operand is enough
  // when a list is given.
  if (operands.empty() || (operands.size() < 2 && path_lists.empty())) {
    std::fputs(usage, stderr);
    return 2;
  }
  o.output = operands[0];
  std::string message;
  // Standard input is consumed by its first reader, so a second one would find nothing left. This
  // is checked before any list is read.
  int stdin_readers = o.password_file == "-" ? 1 : 0;
  for (const auto& list : path_lists) stdin_readers += list.second == "-" ? 1 : 0;
  if (stdin_readers > 1) return Fail("standard input can be read once only: give one of -T - and --password-file -");
  std::size_t next_list = 0;
  // Merges the lists with the operands in command-line order. For "out a -T list b" the list is
  // stored with count 2: k = 1 adds a, k = 2 reads the list and then adds b. The loop runs to k ==
  // operands.size() so that a list after the last operand is read too; one before the output is
  // read at k = 1.
  for (std::size_t k = 1; k <= operands.size(); k++) {
    for (; next_list < path_lists.size() && path_lists[next_list].first <= k; next_list++)
      if (!ReadPathList(CommandLinePath(path_lists[next_list].second), o.paths, message)) return Fail(message);
    if (k < operands.size()) o.paths.push_back(operands[k]);
  }
  if (o.paths.empty()) return Fail("no PATH to pack: the -T lists name none");
  CollectRules rules;
  rules.excludes = o.excludes;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    if (!ParseSourceDateEpoch(epoch, rules.latest_time))
      return Fail(std::string("SOURCE_DATE_EPOCH: \"") + epoch + "\" is not a number of seconds since 1970 (digits only)");
    rules.clamp_time = true;
  }
  if (target_given && !o.sfx) return Fail("--target needs --sfx");
  // The target only matters when no --module was given; FindModule then fills in o.module.
  if (o.sfx && o.module.empty() && !FindModule(ProgramFolder(), target, o.module, message)) return Fail(message);

  std::vector<PackEntry> entries;
  // Set before the first CollectEntries call, since the same rules are passed for each path.
  rules.output = IdentityOf(o.output);
  std::uint64_t passed_over = 0;
  for (const std::string& path : o.paths)
    if (!CollectEntries(path, rules, entries, passed_over, message)) return Fail(message);
  if (entries.empty()) return Fail("nothing to pack; no archive written");
  for (const auto& [name, file] : o.entry_comments) {
    PackEntry* target = nullptr;
    // Names are compared as stored in the archive, not as paths on disk. Without a break, the last
    // entry with that name would get the comment.
    for (PackEntry& entry : entries)
      if (entry.name == name) target = &entry;
    if (target == nullptr) return Fail("--entry-comment: no entry is stored as " + name);
    if (!ReadHostFile(file, target->comment, message)) return Fail(message);
    // 0x8000 is 32768, so 32767 bytes pass and one more is refused.
    if (target->comment.size() >= 0x8000) return Fail(file + ": an entry comment holds at most 32767 bytes");
  }
  std::string password;
  // Asked for only after the options, paths and comments have been accepted, so that a mistake in
  // them is reported before the user types a password.
  if (!ReadPassword(o.password_file, o.ask_password, password, message)) return Fail(message);
  PackSummary summary;
  bool ok = WriteArchive(o, entries, password, summary, message);
  std::fill(password.begin(), password.end(), '\0');
  if (!ok) return Fail(message);
  if (!o.quiet) PrintSummary(o, summary);
  // Joins the files left out while collecting with those left out while writing, so that one
  // warning covers both. The warnings below go to stderr even with --quiet.
  passed_over += summary.passed_over;
  if (passed_over != 0)
    std::fprintf(stderr, "kivpack: %llu %s not stored (named above); the archive holds the rest\n",
                 static_cast<unsigned long long>(passed_over), passed_over == 1 ? "file" : "files");
  if (summary.changed_files != 0)
    std::fprintf(stderr, "kivpack: %llu %s changed while read: pack again to have them as they are now\n",
                 static_cast<unsigned long long>(summary.changed_files), summary.changed_files == 1 ? "file" : "files");
  if (summary.refused_names != 0)
    std::fprintf(stderr, "kivpack: %llu %s that Windows refuses packed (named above): the Windows module will not extract %s\n",
                 static_cast<unsigned long long>(summary.refused_names), summary.refused_names == 1 ? "name" : "names",
                 summary.refused_names == 1 ? "it" : "them");
  // password_for_console raises the exit status although no message is printed for it here.
  bool warned = passed_over != 0 || summary.changed_files != 0 || summary.refused_names != 0 ||
                summary.password_for_console;
  return warned ? 1 : 0;
}

// Packing runs inside the try block so that running out of memory or a system error still ends
// with a message and status 2.
int main(int argc, char** argv) {
  InstallCleanupHandlers();
  // The console's character set, which decides what of a name can be shown as
  // it is; and SIGPIPE ignored: a reader that goes away is a write error,
  // handled as any other.  Numbers keep the C locale's decimal point.
  InitHost(argc, argv);
  // Comes after InitHost so that this setting is the one that holds; the %.1f figures of the
  // summary depend on it.
  std::setlocale(LC_NUMERIC, "C");
  try {
    return Pack(CommandLineArguments(argc, argv));
  } catch (const std::bad_alloc&) {
    // Whatever was being written goes, and nothing is left in its place.
    ClearProgress();
    // Must happen before returning, since Fail only prints the message and supplies the status.
    DiscardOutputs();
    return Fail("not enough memory");
  } catch (const std::system_error& e) {
    // No thread could be started.
    ClearProgress();
    DiscardOutputs();
    return Fail(e.what());
  }
}
