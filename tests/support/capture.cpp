/*
 * Runs a function inside the test process with descriptors 0 and 1 on temporary files, and returns
 * its output and exit code.
 */
#include "support/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>

#include "platform/console_io.h"
#include "platform/process.h"
#include "support/process.h"

namespace {
std::jmp_buf* end_jump;
int end_code;

void JumpOut(int code) {
  end_code = code;
  std::longjmp(*end_jump, 1);
}
}  // namespace

CapturedRun CaptureRun(const std::function<void()>& body, const std::string& input) {
  std::string tmp = MakeTempDir();
  WriteFile(tmp + "/in", input);
  int saved_out = dup(1), saved_in = dup(0);
  int out = open((tmp + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int in = open((tmp + "/in").c_str(), O_RDONLY);
  dup2(out, 1);
  dup2(in, 0);
  close(out);
  close(in);
  CapturedRun result;
  std::jmp_buf jump;
  end_jump = &jump;
  end_process_hook = JumpOut;
  // setjmp gives 0 at first and 1 when JumpOut comes back, with end_code already set.
  if (setjmp(jump) == 0) {
    body();
    FlushConsole();
  } else {
    result.ended = true;
    result.exit_code = end_code;
  }
  // The hook must not outlive this call, because end_jump points at a local buffer.
  end_process_hook = nullptr;
  dup2(saved_out, 1);
  dup2(saved_in, 0);
  close(saved_out);
  close(saved_in);
  result.output = ReadFile(tmp + "/out");
  RemoveTree(tmp);
  return result;
}
