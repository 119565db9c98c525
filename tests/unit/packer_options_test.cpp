// kivpack's command line: the forms users of tar, gzip and xz give (grouped
// short options, abbreviated long ones, values after '='), the order of the
// PATHs and -T lists, and the requests refused before anything is done.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line/options.h"

namespace {

using Args = std::vector<std::string>;

// Flattens the sources into strings, a list's path marked with "-T ", so that one comparison
// checks the paths, their order and which of them are lists. A list named mid shows as "-T mid", a
// plain path b as "b".
std::vector<std::string> Sources(const PackOptions& o) {
  std::vector<std::string> shown;
  // The parentheses matter: the conditional picks a prefix first, and adding s.path to it then
  // makes the std::string.
  for (const PathSource& s : o.sources) shown.push_back((s.list ? "-T " : "") + s.path);
  return shown;
}

TEST(Options, EachFormOfAnOptionGivesTheSameRequest) {
  // Between them the forms mix whole, abbreviated and grouped options, values after a blank or
  // after '=', and options before, between and after the paths.
  const Args forms[] = {
      {"--level", "5", "--quiet", "--no-solid", "out.kiv", "src"},
      {"--level=5", "-q", "--no-solid", "out.kiv", "src"},
      {"--lev", "5", "--qui", "--no", "out.kiv", "src"},
      {"out.kiv", "--lev=5", "src", "-vq", "--no-s"},
  };
  for (const Args& args : forms) {
    Request r = ReadCommandLine(args);
    // A fatal check, since the fields of r.pack mean something only for a Pack request; the
    // message carries the reader's own reason.
    ASSERT_EQ(r.kind, RequestKind::Pack) << args[0] << ": " << r.error;
    EXPECT_EQ(r.pack.level, 5) << args[0];
    EXPECT_TRUE(r.pack.quiet) << args[0];
    // This bites on the last form, where -vq asks for both: the q comes later and turns verbose
    // off again.
    EXPECT_FALSE(r.pack.verbose) << args[0];
    EXPECT_FALSE(r.pack.solid) << args[0];
    EXPECT_EQ(r.pack.output, "out.kiv");
    EXPECT_EQ(Sources(r.pack), Args{"src"});
  }
  // With no options given, the level and solid packing must come out at their defaults.
  Request r = ReadCommandLine({"out.kiv", "src"});
  EXPECT_EQ(r.pack.level, DefaultLevel);
  EXPECT_TRUE(r.pack.solid);
}

// A -T list's paths go where it stands; a list before OUTPUT goes first.
TEST(Options, ListsStandAmongThePaths) {
  // "first" is the value of -T, so out.kiv is the first free argument and becomes OUTPUT. In -qT
  // the T ends the group and takes the next argument, "-", as its value; after "--", -c is a path
  // and no option.
  Request r = ReadCommandLine({"-T", "first", "out.kiv", "a", "--files-from=mid", "b", "-qT", "-", "--", "-c"});
  ASSERT_EQ(r.kind, RequestKind::Pack) << r.error;
  EXPECT_EQ(r.pack.output, "out.kiv");
  // The parentheses around Args keep the commas in its braces from splitting the macro's
  // arguments.
  EXPECT_EQ(Sources(r.pack), (Args{"-T first", "a", "-T mid", "b", "-T -", "-c"}));
  // A list alone is enough to pack from, with no PATH beside it; OUTPUT alone, below, is not.
  r = ReadCommandLine({"out.kiv", "-T", "list"});
  EXPECT_EQ(r.kind, RequestKind::Pack) << r.error;
  EXPECT_EQ(ReadCommandLine({"out.kiv"}).kind, RequestKind::Usage);
  EXPECT_EQ(ReadCommandLine({}).kind, RequestKind::Usage);
}

TEST(Options, ReadingVerbs) {
  Request r = ReadCommandLine({"-xv", "a.kiv", "-C", "out", "--overwrite", "rename", "docs", "--password-file=pw"});
  ASSERT_EQ(r.kind, RequestKind::Read) << r.error;
  EXPECT_EQ(r.read.verb, ReadVerb::Extract);
  EXPECT_EQ(r.read.archive, "a.kiv");
  EXPECT_EQ(r.read.paths, Args{"docs"});
  EXPECT_EQ(r.read.directory, "out");
  EXPECT_EQ(r.read.overwrite, Overwrite::Rename);
  EXPECT_EQ(r.read.password_file, "pw");
  EXPECT_TRUE(r.read.verbose);
  EXPECT_EQ(ReadCommandLine({"--li", "a.kiv"}).read.verb, ReadVerb::List);
  // The same verb given twice is accepted; two different ones are refused, as the table below
  // shows.
  EXPECT_EQ(ReadCommandLine({"-t", "-t", "a.kiv"}).read.verb, ReadVerb::Test);
  // Help is answered even though an unknown option follows it.
  EXPECT_EQ(ReadCommandLine({"--he", "--bogus"}).kind, RequestKind::Help);
  EXPECT_EQ(ReadCommandLine({"--version"}).kind, RequestKind::Version);
}

TEST(Options, RefusedWithTheirReason) {
  // Each command line has one fault, and the whole text of its message is held. In -qz only the z
  // is blamed, and 2G is refused because it is exactly 2 GiB, where a volume must hold less.
  const struct {
    Args args;
    const char* error;
  } cases[] = {
      {{"--bogus", "o", "p"}, "unknown option --bogus (see --help)"},
      {{"-qz", "o", "p"}, "unknown option -z (see --help)"},
      {{"--pass", "o", "p"}, "ambiguous option --pass (--password, --password-file)"},
      {{"--pass=x", "o", "p"}, "ambiguous option --pass (--password, --password-file)"},
      {{"--sfx=yes", "o", "p"}, "unknown option --sfx=yes (see --help)"},
      {{"o", "p", "--level"}, "--level needs a value"},
      {{"o", "p", "-T"}, "-T needs a value"},
      {{"--level", "6", "o", "p"}, "--level takes 0 to 5"},
      {{"--level=", "o", "p"}, "--level takes 0 to 5"},
      {{"--threads", "0", "o", "p"}, "--threads takes 1 to 256"},
      {{"--target", "dos", "o", "p"}, "--target takes posix or windows"},
      {{"--target", "posix", "o", "p"}, "--target needs --sfx"},
      {{"--volume-size", "1x", "o", "p"}, "--volume-size takes a size such as 1440k"},
      {{"--volume-size", "2G", "o", "p"}, "--volume-size: a volume holds less than 2 GiB"},
      {{"--entry-comment", "=c", "o", "p"}, "--entry-comment takes NAME=FILE"},
      {{"--overwrite=sometimes", "-x", "a"}, "--overwrite takes never, always or rename"},
      {{"-l", "--test", "a"}, "give one of --list, --test and --extract"},
      // The first packing option is named, in the form it was given.
      {{"-x", "a", "-T", "l", "--lev=1"}, "-T is for packing, not for --list, --test or --extract"},
      {{"--sf", "-x", "a", "--level=1"}, "--sfx is for packing, not for --list, --test or --extract"},
      {{"-t", "a", "-C", "d"}, "--directory and --overwrite go with --extract"},
      {{"o", "p", "--overwrite=always"}, "--directory and --overwrite go with --extract"},
      {{"-x"}, "which archive? (see --help)"},
      {{"--password-file", "-", "o", "-T", "-"}, "standard input can be read once only: give one of -T - and --password-file -"},
  };
  for (const auto& c : cases) {
    Request r = ReadCommandLine(c.args);
    EXPECT_EQ(r.kind, RequestKind::Refused) << c.error;
    EXPECT_EQ(r.error, c.error);
  }
}

}  // namespace
