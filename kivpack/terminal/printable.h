// Text as it may reach the console: whatever a name holds, no control
// sequence gets through.
#pragma once
#include <string>

// kivpack's own text (UTF-8: a name given to it, a file it found) as it may
// be shown on the console: in the console's character set, filtered as the
// module filters archive names (control characters, C0, DEL and C1, and
// bytes that form no character of that set become '?').
std::string Printable(const std::string& text);
// The same for text in the console's character set already, as the module
// reads names from an archive.
std::string PrintableConsoleText(const std::string& text);
