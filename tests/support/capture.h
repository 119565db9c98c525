// Runs module code in-process: its console output captured, its fatal end
// turned into a return.
#pragma once
#include <functional>
#include <string>

struct CapturedRun {
  std::string output;
  bool ended = false;  // the code ended the process (a fatal end or the help)
  int exit_code = 0;
};

// Calls body with standard output redirected; standard input is `input`.
CapturedRun CaptureRun(const std::function<void()>& body, const std::string& input = "");
