// Which names Windows refuses or trims: the one rule that the Windows module
// extracts by and that kivpack warns by.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/windows_names.h"

namespace {

TEST(WindowsNames, Components) {
  const struct {
    const char* component;
    bool refused;
    bool trimmed;
  } cases[] = {
      // The device names, in any case, with any extension and blanks before it.
      {"CON", true, false},
      {"con", true, false},
      {"aux.txt", true, false},
      {"Nul.tar.gz", true, false},
      {"PRN ", true, true},
      {"CON.", true, true},
      {"COM1", true, false},
      {"lpt9.log", true, false},
      {"COM1 .log", true, false},
      {"lpt9 .txt", true, false},
      {"COM0", false, false},
      {"COMX", false, false},
      {"CONSOLE", false, false},
      {"LPT10", false, false},
      {"icon", false, false},
      {"nul_", false, false},
      // A drive or an alternate stream, and the characters names cannot hold.
      {"c:d.txt", true, false},
      {"a:", true, false},
      {"ads.txt:stream", true, false},
      {"a?b", true, false},
      {"a*b", true, false},
      {"a<b>", true, false},
      {"a|b", true, false},
      {"a\"b", true, false},
      {"tab\there", true, false},
      {"\x1F", true, false},
      // Dots and blanks only would climb or name the folder itself.
      {".", true, true},
      {"...", true, true},
      {". .", true, true},
      // Trailing dots and blanks are dropped from a name that Windows takes.
      {"dot.", false, true},
      {"blank ", false, true},
      {"a.b.", false, true},
      // Taken as they are; an empty component is a doubled separator.
      {"", false, false},
      {".profile", false, false},
      {"a.b.c", false, false},
      {"read me.txt", false, false},
      {"caf\xC3\xA9.txt", false, false},
      {"caf\x82.txt", false, false},
      {"a~b!#$%&'()+,;=@[]^_`{}", false, false},
      {"\x7F", false, false},
  };
  for (const auto& c : cases) {
    const int length = static_cast<int>(std::strlen(c.component));
    EXPECT_EQ(WindowsRefusesComponent(c.component, length), c.refused) << '"' << c.component << '"';
    EXPECT_EQ(WindowsTrimsComponent(c.component, length), c.trimmed) << '"' << c.component << '"';
  }
}

// Only the given bytes count: what follows them is not part of the component.
TEST(WindowsNames, LengthBoundsTheComponent) {
  EXPECT_TRUE(WindowsRefusesComponent("CON\\x.txt", 3));
  EXPECT_FALSE(WindowsRefusesComponent("ok?", 2));
  EXPECT_FALSE(WindowsTrimsComponent("ok.", 2));
}

}  // namespace
