// The command line as kivpack reads it on every host.
#pragma once
#include <string>
#include <vector>

// The arguments after the program's name, in UTF-8: Windows keeps them in
// UTF-16, and its C library's argv would lose what the ANSI code page cannot
// hold.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// A path as given on the command line, with the host's separators as '/'
// ('\' too on Windows, where no name holds one: an --exclude pattern or an
// --entry-comment NAME is taken so too).
std::string CommandLinePath(const std::string& path);
