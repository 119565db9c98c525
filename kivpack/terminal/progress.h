// What kivpack tells while it packs: a progress line on standard error when
// that is a terminal, each entry's name with -v, and a summary at the end.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

struct ProgressState {
  bool shown = false;                   // the line is drawn at all
  bool drawn = false;                   // a line is on the screen now
  std::uint64_t total = 0;              // bytes to read
  std::atomic<std::uint64_t> done{0};   // bytes read so far, by every thread
  std::chrono::steady_clock::time_point start;
  std::chrono::steady_clock::time_point last_draw;
};
extern ProgressState progress_state;

// Starts counting; the line is shown only when show is set and standard
// error is a terminal.
void StartProgress(bool show, std::uint64_t total);
// Counts bytes read (any thread).
inline void AddProgress(std::uint64_t bytes) { progress_state.done.fetch_add(bytes, std::memory_order_relaxed); }
// Redraws the line when it is due (a few times a second).
void TickProgress();
// Takes the line off the screen, so that other output can be written.
void ClearProgress();
// Seconds since StartProgress.
double ElapsedSeconds();
