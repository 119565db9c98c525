// kivpack's command line: the arguments turned into a request, to pack or to
// read an archive, before anything is done.  Options are read as tar, gzip
// and xz read theirs: short ones grouped (-qv), long ones abbreviated while
// no other begins so (--lev), a value after '=' or as the next argument, and
// "--" ends the options.
#pragma once
#include <string>
#include <vector>

#include "read/read_state.h"
#include "write/pack_state.h"

enum class RequestKind {
  Pack,
  Read,
  Help,     // the usage on standard output, status 0
  Version,  // the version, status 0
  Usage,    // too few operands to pack: the usage on standard error, status 2
  Refused,  // error says why, status 2
};

struct Request {
  RequestKind kind = RequestKind::Refused;
  PackOptions pack;
  ReadOptions read;
  std::string error;
};

// The request of the arguments after the program's name (UTF-8).
Request ReadCommandLine(const std::vector<std::string>& args);

// The text of --help.
extern const char UsageText[];
