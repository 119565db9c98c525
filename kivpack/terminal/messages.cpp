#include "terminal/messages.h"

#include <atomic>
#include <cstdio>

#include "terminal/progress.h"

namespace {

// Messages come from the thread that writes the archive, but the status is
// read at the end whatever thread raised it.
std::atomic<int> run_status{StatusDone};

void Say(const std::string& text, int status) {
  ClearProgress();
  std::fprintf(stderr, "kivpack: %s\n", Printable(text).c_str());
  int now = run_status.load();
  while (now < status && !run_status.compare_exchange_weak(now, status)) {
  }
}

}  // namespace

void ReportError(const std::string& text) { Say(text, StatusFailed); }
void ReportWarning(const std::string& text) { Say(text, StatusWarned); }
void ReportNote(const std::string& text) { Say(text, StatusDone); }

int RunStatus() { return run_status.load(); }
