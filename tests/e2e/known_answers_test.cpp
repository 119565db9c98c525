// The module against answers that do not come from this project's writer: the
// case folders of the known answers, each run as their README says.  CTest
// runs one case a test (KIV_KNOWN_ANSWER_CASE); without it every case runs.
#include <gtest/gtest.h>

#include "support/known_answers.h"

namespace {

TEST(KnownAnswers, Cases) {
  std::vector<std::string> cases = KnownAnswerCasesToRun();
  ASSERT_FALSE(cases.empty()) << KnownAnswersMissing();
  for (const std::string& name : cases) CheckKnownAnswerCase(name, PosixKnownAnswerHost());
}

// kivpack's reading verbs on the same cases.
TEST(KnownAnswers, Kivpack) {
  std::vector<std::string> cases = KnownAnswerCasesToRun();
  ASSERT_FALSE(cases.empty()) << KnownAnswersMissing();
  for (const std::string& name : cases) CheckKnownAnswerCaseWithKivpack(name);
}

}  // namespace
