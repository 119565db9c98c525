/*
 * Keeps one status line up to date from a byte count that other threads may raise. StartProgress
 * resets count and clock before the packing, TickProgress redraws from them, and ClearProgress
 * must run before other output. Of the shared state only the count is atomic.
 */
#include "terminal/progress.h"

#include <cstdio>

#include "system/console_lines.h"

ProgressState progress_state;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto DrawInterval = std::chrono::milliseconds(250);

// A size in the unit that keeps it short: "840 kB", "12.3 MB".
std::string Size(double bytes) {
  char text[32];
  if (bytes < 1e6)
    std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
  else if (bytes < 1e9)
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f GB", bytes / 1e9);
  return text;
}

}  // namespace

void StartProgress(bool show, std::uint64_t total) {
  ProgressState& p = progress_state;
  p.shown = show && StandardErrorIsConsole();
  p.total = total;
  p.done = 0;
  // With last_draw set to the start, a run shorter than DrawInterval never draws a line.
  p.start = p.last_draw = Clock::now();
}

double ElapsedSeconds() {
  return std::chrono::duration<double>(Clock::now() - progress_state.start).count();
}

void TickProgress() {
  ProgressState& p = progress_state;
  if (!p.shown) return;
  Clock::time_point now = Clock::now();
  if (now - p.last_draw < DrawInterval) return;
  p.last_draw = now;
  double seconds = ElapsedSeconds();
  double done = static_cast<double>(p.done.load(std::memory_order_relaxed));
  double total = static_cast<double>(p.total);
  double rate = seconds > 0 ? done / seconds : 0;
  char line[160];
  int n = std::snprintf(line, sizeof line, "%s of %s  %3.0f%%  %s/s", Size(done).c_str(), Size(total).c_str(),
                        total > 0 ? 100 * done / total : 100.0, Size(rate).c_str());
  // snprintf returns the length it wanted: at 160 or more the line was cut, and appending at line
  // + n would write past it.
  if (rate > 0 && done > 0 && n > 0 && static_cast<std::size_t>(n) < sizeof line) {
    // 100 MB of 1000 MB in 10 s is 10 MB/s, so 90 s remain: "1:30 left".
    long left = static_cast<long>((total - done) / rate + 0.5);
    std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), "  %ld:%02ld left", left / 60, left % 60);
  }
  DrawStatusLine(line);
  p.drawn = true;
}

void ClearProgress() {
  ProgressState& p = progress_state;
  if (!p.drawn) return;
  EraseStatusLine();
  p.drawn = false;
}
