// The names kivpack warns about when it packs for the Windows module: those
// that Windows will not create as they are stored.
#include <gtest/gtest.h>

#include "write/windows_names.h"

namespace {

TEST(WindowsNames, RefusedComponents) {
  const struct {
    const char* component;
    bool refused;
  } cases[] = {
      {"CON", true},        {"con", true},         {"aux.txt", true},   {"Nul.tar.gz", true},
      {"COM1", true},       {"lpt9.log", true},    {"COM1 .log", true}, {"PRN ", true},
      {"COM0", false},      {"COMX", false},       {"CONSOLE", false},  {"LPT10", false},
      {"icon", false},      {"c:d.txt", true},     {"a:", true},        {"dot.", true},
      {"blank ", true},     {"...", true},         {". .", true},       {"", true},
      {"a?b", true},        {"a*b", true},         {"a<b>", true},      {"a|b", true},
      {"a\"b", true},       {"tab\there", true},   {".profile", false}, {"caf\xC3\xA9.txt", false},
      {"a.b.c", false},     {"read me.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsRefusesComponent(c.component), c.refused) << '"' << c.component << '"';
}

// Any component of a stored name counts, the first and the last too.
TEST(WindowsNames, RefusedNames) {
  EXPECT_TRUE(WindowsRefusesName("src/CON/x.txt"));
  EXPECT_TRUE(WindowsRefusesName("aux/x.txt"));
  EXPECT_TRUE(WindowsRefusesName("src/x."));
  EXPECT_FALSE(WindowsRefusesName("src/console/x.txt"));
  EXPECT_FALSE(WindowsRefusesName("x.txt"));
}

}  // namespace
