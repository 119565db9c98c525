/*
 * Turns the arguments of kivpack into one Request, which holds either the work to do or the text
 * of an error. ReadCommandLine runs getopt_long over them, brings short letters to the codes of
 * the long options and offers each option first to Packing, then to Reading; both write into one
 * shared Parse. Operands and -T lists are only collected in order, because an option that comes
 * later can still change what they mean. Complete settles that at the end, and runs only when no
 * argument before it was refused.
 */
#include "command_line/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "compress/levels.h"
#include "system/arguments.h"
#include "write/module_path.h"

// UsageText spells these numbers out by hand, so a changed level stops the build here until the
// text follows. The check of --level also needs the best level to stay a single digit.
static_assert(StoredLevel == 0 && FastestLevel == 1 && BestLevel == 5 && DefaultLevel == 3,
              "the help names the levels");

const char UsageText[] =
    "Usage: kivpack [OPTIONS] OUTPUT PATH...\n"
    "       kivpack -l|-t FILE [PATH...]\n"
    "       kivpack -x FILE [-C DIR] [--overwrite=never|always|rename] [PATH...]\n"
    "Packs each PATH and everything below it into the Kiv 2.0 archive OUTPUT,\n"
    "stored under the path as given (leading '/' and '..' components dropped).\n"
    "Lists, tests or extracts the archive FILE: a plain archive, a self-extracting\n"
    "program for POSIX or Windows, or the first volume of a set; never run.\n"
    "Short options may be grouped (-qv); a long one may be shortened while no\n"
    "other begins so, and takes its value after '=' too (--level=5).\n"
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

namespace {

// Every long option has a code of its own, apart from the short options'
// letters: an error tells then which form was given.
enum Option {
  // Starting at 256 keeps these codes clear of every option letter, of '?' and ':' and of the code
  // 1 for operands. OptHelp has to stay the first, since NameOf and Refusal take whatever lies
  // below it for a letter.
  OptHelp = 256, OptVersion, OptSfx, OptTarget, OptModule, OptLevel, OptSolid, OptNoSolid, OptThreads, OptList,
  OptTest, OptExtract, OptDirectory, OptOverwrite, OptQuiet, OptVerbose, OptPassword, OptPasswordFile,
  OptVolumeSize, OptCommentFile, OptEntryComment, OptExclude, OptFilesFrom,
};

// With a null flag, getopt_long returns the last column as the option's code. The row of nulls
// ends the table for getopt_long and for the loops in NameOf and Refusal.
const option long_options[] = {
    {"help", no_argument, nullptr, OptHelp},
    {"version", no_argument, nullptr, OptVersion},
    {"sfx", no_argument, nullptr, OptSfx},
    {"target", required_argument, nullptr, OptTarget},
    {"module", required_argument, nullptr, OptModule},
    {"level", required_argument, nullptr, OptLevel},
    {"solid", no_argument, nullptr, OptSolid},
    {"no-solid", no_argument, nullptr, OptNoSolid},
    {"threads", required_argument, nullptr, OptThreads},
    {"list", no_argument, nullptr, OptList},
    {"test", no_argument, nullptr, OptTest},
    {"extract", no_argument, nullptr, OptExtract},
    {"directory", required_argument, nullptr, OptDirectory},
    {"overwrite", required_argument, nullptr, OptOverwrite},
    {"quiet", no_argument, nullptr, OptQuiet},
    {"verbose", no_argument, nullptr, OptVerbose},
    {"password", no_argument, nullptr, OptPassword},
    {"password-file", required_argument, nullptr, OptPasswordFile},
    {"volume-size", required_argument, nullptr, OptVolumeSize},
    {"comment-file", required_argument, nullptr, OptCommentFile},
    {"entry-comment", required_argument, nullptr, OptEntryComment},
    {"exclude", required_argument, nullptr, OptExclude},
    {"files-from", required_argument, nullptr, OptFilesFrom},
    {nullptr, 0, nullptr, 0},
};

// '-': operands come back in their place among the options (code 1), where
// a -T list's paths go; ':': a missing value is told apart.
const char short_options[] = "-:hltxC:qvT:";

// Lets Packing and Reading switch on one code per option, however it was typed: 'T' and
// OptFilesFrom both come out as OptFilesFrom. The caller keeps the code it had before, for naming
// the option in an error.
int LongCode(int code) {
  switch (code) {
    case 'h': return OptHelp;
    case 'l': return OptList;
    case 't': return OptTest;
    case 'x': return OptExtract;
    case 'C': return OptDirectory;
    case 'q': return OptQuiet;
    case 'v': return OptVerbose;
    case 'T': return OptFilesFrom;
    default: return code;
  }
}

// The option as it was given: "-T", or the long name in full.
std::string NameOf(int code) {
  if (code > 0 && code < OptHelp) return std::string("-") + static_cast<char>(code);
  for (const option* o = long_options; o->name != nullptr; o++)
    if (o->val == code) return std::string("--") + o->name;
  return "?";
}

// SIZE with an optional k, M or G suffix (powers of 1024).
bool ParseSize(const char* text, std::uint64_t& size) {
  char* end;
  // strtoull sets errno when the number is too large but never clears it, so an old value would
  // look like a failure here.
  errno = 0;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (end == text || errno != 0) return false;
  std::uint64_t unit = 1;
  // A suffix that is taken moves end past itself, so the next check sees only what is left over.
  // "1440k" gives 1440 * 1024 = 1474560, while "10kB" stops at the 'B' and is refused. size is
  // written only on success.
  if (*end == 'k' || *end == 'K') unit = 1024, end++;
  else if (*end == 'M') unit = 1024 * 1024, end++;
  else if (*end == 'G') unit = 1024 * 1024 * 1024, end++;
  if (*end != '\0' || value == 0) return false;
  size = value * unit;
  return true;
}

struct Parse {
  // Both halves, pack and read, are filled while parsing, because --list, --test or --extract may
  // come after the options it governs.
  Request r;
  bool reading = false;
  std::string packing_option;  // the first option given that only packing takes
  // Needed beside the value itself: an explicit --overwrite=never would otherwise look the same as
  // the default, and Complete could not refuse it without --extract.
  bool overwrite_given = false;
  std::vector<PathSource> items;  // the operands and the -T lists, in order
};

// The options that packing alone takes.
bool Packing(Parse& p, int option, const std::string& value) {
  // True means that the option belongs to packing, even when its value was bad; the error text
  // tells that. False passes the option on to Reading, so a case added here also makes the option
  // refused with the reading verbs.
  PackOptions& o = p.r.pack;
  switch (option) {
    case OptSfx: o.sfx = true; break;
    case OptTarget:
      if (!ParseModuleTarget(value, o.target)) p.r.error = "--target takes posix or windows";
      o.target_given = true;
      break;
    case OptModule: o.module = CommandLinePath(value); break;
    case OptLevel:
      // Exactly one character is taken, so "05" and "-1" are refused before the digit is turned
      // into a number.
      if (value.size() != 1 || value[0] < '0' + StoredLevel || value[0] > '0' + BestLevel)
        p.r.error = "--level takes " + std::to_string(StoredLevel) + " to " + std::to_string(BestLevel);
      else o.level = value[0] - '0';
      break;
    case OptSolid: o.solid = true; break;
    case OptNoSolid: o.solid = false; break;
    case OptThreads: {
      char* end;
      long n = std::strtol(value.c_str(), &end, 10);
      // No look at errno is needed: strtol answers an overflow with the largest or smallest long,
      // and both fall outside 1 to 256. The test of *end refuses "4x".
      if (value.empty() || *end != '\0' || n < 1 || n > 256) p.r.error = "--threads takes 1 to 256";
      else o.threads = static_cast<int>(n);
      break;
    }
    case OptPassword: o.ask_password = true; break;
    case OptVolumeSize:
      // The limit is 2147483647 bytes: "2047M" is 2146435072 and passes, "2G" is 2147483648 and is
      // one too many.
      if (!ParseSize(value.c_str(), o.volume_size)) p.r.error = "--volume-size takes a size such as 1440k";
      // The self-extractor reads positions in a volume as signed 32-bit numbers.
      else if (o.volume_size > 0x7FFFFFFF) p.r.error = "--volume-size: a volume holds less than 2 GiB";
      break;
    case OptCommentFile: o.comment_file = value; break;
    case OptEntryComment: {
      // The first '=' divides the two, so "a/b=c=d" means the entry a/b and the file c=d. A stored
      // name with '=' in it cannot be given this way.
      std::size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) p.r.error = "--entry-comment takes NAME=FILE";
      else o.entry_comments.emplace_back(CommandLinePath(value.substr(0, eq)), value.substr(eq + 1));
      break;
    }
    case OptExclude: o.excludes.push_back(CommandLinePath(value)); break;
    case OptFilesFrom: p.items.push_back({value, true}); break;
    default: return false;
  }
  return true;
}

// The options that reading takes, and those both take.
bool Reading(Parse& p, int option, const std::string& value) {
  switch (option) {
    case OptList:
    case OptTest:
    case OptExtract: {
      ReadVerb verb = option == OptList ? ReadVerb::List : option == OptTest ? ReadVerb::Test : ReadVerb::Extract;
      // The verb counts only once reading is set, as before that it is just the initial value.
      // Repeating the same verb is allowed; a different one is an error.
      if (p.reading && verb != p.r.read.verb) p.r.error = "give one of --list, --test and --extract";
      p.reading = true;
      p.r.read.verb = verb;
      break;
    }
    case OptDirectory:
      p.r.read.directory = CommandLinePath(value);
      // An empty directory stands for "not given" in Complete, so an empty value has to be refused
      // here.
      if (p.r.read.directory.empty()) p.r.error = "--directory needs a folder";
      break;
    case OptOverwrite:
      if (value == "never") p.r.read.overwrite = Overwrite::Never;
      else if (value == "always") p.r.read.overwrite = Overwrite::Always;
      else if (value == "rename") p.r.read.overwrite = Overwrite::Rename;
      else p.r.error = "--overwrite takes never, always or rename";
      p.overwrite_given = true;
      break;
    // Each of --quiet and --verbose clears the other, so the last one wins: -qv ends up verbose.
    case OptQuiet:
      p.r.pack.quiet = true;
      p.r.pack.verbose = false;
      break;
    case OptVerbose:
      p.r.pack.verbose = true;
      p.r.pack.quiet = false;
      break;
    // Kept in the pack half but handled here, so that it does not count as an option for packing
    // alone. Complete copies it over for the reading verbs.
    case OptPasswordFile: p.r.pack.password_file = value; break;
    default: return false;
  }
  return true;
}

// What getopt_long could not take: an option it does not know (or that more
// than one long option begins with), a value missing or not wanted.
std::string Refusal(int code, char* const* argv) {
  const char* given = argv[optind - 1];
  bool long_form = std::strncmp(given, "--", 2) == 0;
  // A ':' for a long option that carries "=value" cannot mean a missing value: the option takes
  // none. "--list=x" therefore goes on to the last message, while a bare "--level" at the end is
  // reported as needing a value.
  if (code == ':' && !(long_form && std::strchr(given, '=') != nullptr)) return NameOf(optopt) + " needs a value";
  // A long option advances past its argument whatever went wrong; a short
  // one is named by its letter, wherever it stands in a group.
  if (optopt > 0 && optopt < OptHelp) return "unknown option " + NameOf(optopt) + " (see --help)";
  if (long_form) {
    // An abbreviation that more than one option begins with: name them all.
    const std::string name(given + 2, std::strcspn(given + 2, "="));
    std::string candidates;
    for (const option* o = long_options; o->name != nullptr; o++)
      if (std::strncmp(o->name, name.c_str(), name.size()) == 0) candidates += std::string(", --") + o->name;
    // Every match adds ", --name", so a comma after position 0 proves at least two. "--ver"
    // collects ", --version, --verbose", and substr(2) drops the leading comma and blank.
    if (candidates.find(',', 1) != std::string::npos)
      return "ambiguous option --" + name + " (" + candidates.substr(2) + ")";
  }
  return std::string("unknown option ") + given + " (see --help)";
}

// The request once every argument is read: what the operands are, and the
// checks that need all of the command line.
void Complete(Parse& p) {
  Request& r = p.r;
  std::vector<std::string> operands;
  for (const PathSource& item : p.items)
    if (!item.list) operands.push_back(item.path);
  if (p.reading) {
    // This also refuses -T lists, so past these checks every item is an operand and operands[0]
    // exists.
    if (!p.packing_option.empty())
      r.error = p.packing_option + " is for packing, not for --list, --test or --extract";
    else if (r.read.verb != ReadVerb::Extract && (!r.read.directory.empty() || p.overwrite_given))
      r.error = "--directory and --overwrite go with --extract";
    else if (operands.empty()) r.error = "which archive? (see --help)";
    if (!r.error.empty()) return;
    r.kind = RequestKind::Read;
    r.read.archive = operands[0];
    r.read.paths.assign(operands.begin() + 1, operands.end());
    r.read.password_file = r.pack.password_file;
    r.read.verbose = r.pack.verbose;
    return;
  }
  if (!r.read.directory.empty() || p.overwrite_given) {
    r.error = "--directory and --overwrite go with --extract";
    return;
  }
  // Packing needs an output and at least one source, and a list counts as a source: "out.kiv -T
  // list" has one operand but two items and passes. "out.kiv" alone, or a list without any
  // operand, shows the usage.
  if (operands.empty() || (operands.size() < 2 && operands.size() == p.items.size())) {
    r.kind = RequestKind::Usage;
    return;
  }
  int stdin_readers = r.pack.password_file == "-" ? 1 : 0;
  bool output_seen = false;
  // The first operand is the output wherever it stands, and all else keeps its order: "-T list
  // out.kiv a" gives the sources list and a.
  for (const PathSource& item : p.items) {
    if (item.list) stdin_readers += item.path == "-" ? 1 : 0;
    if (!item.list && !output_seen) output_seen = true;
    else r.pack.sources.push_back(item);
  }
  r.pack.output = operands[0];
  // Two -T - lists count as two readers as well, since the first would leave nothing for the
  // second.
  if (stdin_readers > 1) r.error = "standard input can be read once only: give one of -T - and --password-file -";
  else if (r.pack.target_given && !r.pack.sfx) r.error = "--target needs --sfx";
  else r.kind = RequestKind::Pack;
}

}  // namespace

Request ReadCommandLine(const std::vector<std::string>& args) {
  // getopt_long starts at index 1, so a program name fills slot 0. The other pointers lead into
  // the strings of args, and what the request keeps of them is copied.
  std::vector<char*> argv{const_cast<char*>("kivpack")};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;
  Parse p;
  // Silences getopt_long's own messages; Refusal words them instead.
  opterr = 0;
  optind = 0;  // every call reads its arguments afresh
  int code;
  while ((code = getopt_long(argc, argv.data(), short_options, long_options, nullptr)) != -1) {
    if (code == '?' || code == ':') {
      p.r.error = Refusal(code, argv.data());
      return p.r;
    }
    if (code == 1) {
      p.items.push_back({CommandLinePath(optarg), false});
      continue;
    }
    const int option = LongCode(code);
    // Help and version end the parsing at once, so mistakes after them go unnoticed, while one
    // before them is reported first.
    if (option == OptHelp || option == OptVersion) {
      p.r.kind = option == OptHelp ? RequestKind::Help : RequestKind::Version;
      return p.r;
    }
    const std::string value = optarg != nullptr ? optarg : "";
    if (Packing(p, option, value)) {
      // Only the first is kept, named from the code as typed, so that Complete can say "-T" rather
      // than "--files-from".
      if (p.packing_option.empty()) p.packing_option = NameOf(code);
    } else {
      Reading(p, option, value);
    }
    // Stopping at the first error keeps a later one from replacing its text.
    if (!p.r.error.empty()) return p.r;
  }
  // What follows "--" is operands, even when it begins with '-'.
  for (int i = optind; i < argc; i++) p.items.push_back({CommandLinePath(argv[i]), false});
  Complete(p);
  return p.r;
}
