// Output that is not a terminal goes out in whole lines.  The catalogue's
// lines begin with their line break, so an entry's line and its result leave
// together, in one write, when the next line begins.  A terminal gets every
// piece at once: the name of an entry shows while it is being unpacked.
#include <cstring>

#include "platform/console_io.h"
#include "platform/raw_console.h"

static char held[2048];
static int held_count;

void FlushConsole() {
  if (held_count > 0) RawWriteOutput(held, held_count);
  held_count = 0;
}

void WriteConsoleBytes(const char* bytes, int count) {
  if (count <= 0) return;
  if (RawOutputIsTerminal()) {
    RawWriteOutput(bytes, count);
    return;
  }
  int line_end = count;  // just after the last line break, 0 when there is none
  while (line_end > 0 && bytes[line_end - 1] != '\n') line_end--;
  if (line_end > 0) {
    if (held_count + line_end <= static_cast<int>(sizeof held)) {
      std::memcpy(held + held_count, bytes, static_cast<std::size_t>(line_end));
      held_count += line_end;
      FlushConsole();
    } else {
      FlushConsole();
      RawWriteOutput(bytes, line_end);
    }
  }
  int rest = count - line_end;
  if (held_count + rest > static_cast<int>(sizeof held)) FlushConsole();
  if (rest > static_cast<int>(sizeof held)) {
    RawWriteOutput(bytes + line_end, rest);
    return;
  }
  std::memcpy(held + held_count, bytes + line_end, static_cast<std::size_t>(rest));
  held_count += rest;
}
