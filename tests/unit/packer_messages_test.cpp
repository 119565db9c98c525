// kivpack's messages: each raises the run's exit status to its own and never
// lowers it, and a name in one reaches the terminal without its controls.
#include <gtest/gtest.h>

#include <algorithm>

#include "terminal/messages.h"

namespace {

TEST(Messages, RaiseTheStatusAndNeverLowerIt) {
  testing::internal::CaptureStderr();
  const int before = RunStatus();
  ReportNote("a note");
  EXPECT_EQ(RunStatus(), before);
  ReportWarning("file\x1B[2J: left out");
  EXPECT_EQ(RunStatus(), std::max(before, int{StatusWarned}));
  ReportError("failed");
  ReportNote("a note after");
  ReportWarning("a warning after");
  EXPECT_EQ(RunStatus(), StatusFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kivpack: a note\nkivpack: file?[2J: left out\nkivpack: failed\nkivpack: a note after\n"
            "kivpack: a warning after\n");
}

}  // namespace
