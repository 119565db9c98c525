// The formatter of console text: the system's own.  It writes at most
// FormatLimit bytes, the terminating zero included, and cuts a longer result.
#include <cstring>

#include "platform/console_io.h"
#include "platform/win32/host.h"

static_assert(FormatLimit == 1024, "wvsprintfA writes at most 1024 bytes");

int FormatTextV(char* buffer, const char* format, va_list args) {
  wvsprintfA(buffer, format, args);
  // The length counted up to the zero byte, also for a result that was cut.
  return static_cast<int>(std::strlen(buffer));
}
