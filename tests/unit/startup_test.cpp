// Start-up: the command that the command line selects.
#include <gtest/gtest.h>

#include "startup/run.h"

namespace {

// A dash counts only after a space, so "a-t" extracts, but a slash counts anywhere, so "a/t"
// tests. With -v ahead of -t the archive is listed, and a switch of an unknown letter leaves the
// default, extraction.
TEST(CommandLine, SelectsTheCommand) {
  struct Case {
    const char* line;
    Command command;
  } cases[] = {
      {"", ExtractCommand},         {" -t", TestCommand},     {" -T", TestCommand},     {" /t", TestCommand},
      {" -v", ListCommand},         {" /V", ListCommand},     {" -v -t", ListCommand},  {" -e", ExtractCommand},
      {" -x", ExtractCommand},      {" -9", ExtractCommand},  {" -", ExtractCommand},   {" -?", HelpCommand},
      {" /?", HelpCommand},         {"a-t", ExtractCommand},  {"a/t", TestCommand},     {" x /v -t", ListCommand},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectCommand(c.line), c.command) << '"' << c.line << '"';
}

}  // namespace
