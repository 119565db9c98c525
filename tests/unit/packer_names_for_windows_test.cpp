// The names kivpack warns about when it packs for the Windows module: those
// that Windows will not create as they are stored (the rule of each component
// is platform/windows_names.h's, tested in windows_names_test.cpp).
#include <gtest/gtest.h>

#include <utility>

#include "write/names_for_windows.h"

namespace {

// Any component of a stored name counts, the first and the last too.
TEST(WindowsNames, RefusedNames) {
  EXPECT_TRUE(WindowsRefusesName("src/CON/x.txt"));
  EXPECT_TRUE(WindowsRefusesName("aux/x.txt"));
  EXPECT_TRUE(WindowsRefusesName("src/a?b"));
  EXPECT_TRUE(WindowsRefusesName("c:d.txt"));
  EXPECT_FALSE(WindowsRefusesName("src/console/x.txt"));
  EXPECT_FALSE(WindowsRefusesName("x.txt"));
  EXPECT_FALSE(WindowsRefusesName("src/x."));  // made as src/x, below
}

// Trailing dots and blanks go from every component, and only they.
TEST(WindowsNames, NamesAsWindowsMakesThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"src/x.", "src/x"},       {"a. /b.. .", "a/b"}, {"x.txt", "x.txt"},
      {"read.me", "read.me"},    {".profile", ".profile"}, {"a b /c", "a b/c"},
  };
  for (const auto& [name, made] : cases) EXPECT_EQ(NameAsWindowsMakesIt(name), made) << name;
}

}  // namespace
