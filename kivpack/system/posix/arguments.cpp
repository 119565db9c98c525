/*
 * Copies the arguments after argv[0] unchanged; an argc of 0 gives none.
 */
#include "system/arguments.h"

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
}

std::string CommandLinePath(const std::string& path) { return path; }
