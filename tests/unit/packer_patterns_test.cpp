// kivpack's shell patterns (--exclude): its own matcher, the same on every
// host, held to the C library's fnmatch with no flags, which POSIX kivpack
// used and which tar's patterns follow.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "write/collect.h"

namespace {

bool Fnmatch(const std::string& pattern, const std::string& text) {
  return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

TEST(ShellPattern, MatchesAsFnmatchDoes) {
  const struct {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"*.o", "main.o"},      {"*.o", "main.c"},       {"*", ""},             {"?", ""},
      {"a*b*c", "axxbyyc"},   {"a*b*c", "axxbyy"},     {"*a", "bba"},         {"**a", "a"},
      {"a?c", "abc"},         {"a?c", "a/c"},          {"*", "a/b"},          {"[abc]", "b"},
      {"[!abc]", "b"},        {"[^abc]", "d"},         {"[a-c]x", "bx"},      {"[]]", "]"},
      {"[!]]", "a"},          {"[a-]", "-"},           {"[", "["},            {"[ab", "[ab"},
      {"\\*", "*"},           {"\\*", "a"},            {"a\\", "a\\"},        {"[\\]]", "]"},
      {"build", "build"},     {"build", "builds"},     {"*/x", "a/b/x"},      {"caf\xC3\xA9*", "caf\xC3\xA9.txt"},
      {"[\xC3]*", "\xC3\xA9"}, {"[z-a]", "m"},         {"*[", "x["},          {"x*y*", "xy"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MatchesPattern(c.pattern, c.text), Fnmatch(c.pattern, c.text))
        << "pattern \"" << c.pattern << "\" on \"" << c.text << '"';
}

// Patterns and names of a few characters, every special one among them.
TEST(ShellPattern, RandomPatternsMatchAsFnmatchDoes) {
  std::mt19937 rng(20261217);
  const std::string pattern_chars = "ab/*?[]!^-\\";
  const std::string text_chars = "ab/-][\\*";
  int matched = 0;
  for (int round = 0; round < 200000; round++) {
    std::string pattern, text;
    for (int n = static_cast<int>(rng() % 7); n > 0; n--) pattern += pattern_chars[rng() % pattern_chars.size()];
    for (int n = static_cast<int>(rng() % 7); n > 0; n--) text += text_chars[rng() % text_chars.size()];
    bool expected = Fnmatch(pattern, text);
    matched += expected;
    ASSERT_EQ(MatchesPattern(pattern.c_str(), text.c_str()), expected)
        << "pattern \"" << pattern << "\" on \"" << text << '"';
  }
  EXPECT_GT(matched, 1000);  // the draw reaches matches, not only failures
}

}  // namespace
