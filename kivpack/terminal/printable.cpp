/*
 * Text is converted to the console's character set before it is filtered, so the filter judges the
 * bytes actually shown.
 */
#include "terminal/printable.h"

#include "runtime/shown_text.h"
#include "system/console_lines.h"

std::string Printable(const std::string& text) { return PrintableConsoleText(ForConsole(text)); }

std::string PrintableConsoleText(const std::string& text) {
  // Even empty text gets a one-byte buffer; the result is cut to the length CopyShown returns.
  std::string shown(text.size() + 1, '\0');
  int length = static_cast<int>(text.size());
  shown.resize(static_cast<std::size_t>(CopyShown(text.data(), length, shown.data(), length + 1)));
  return shown;
}
