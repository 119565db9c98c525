// kivpack's reading verbs as the module's run's user.
#include <gtest/gtest.h>

#include "read/read_answers.h"

namespace {

template <typename Function>
void ExpectOwn(Function RunUser::*field, const char* name) {
  EXPECT_NE(reading_user.*field, nullptr) << name;
  EXPECT_NE(reading_user.*field, module_user.*field) << name << " is the module's own";
}

// A question that kivpack left to the module would read kivpack's standard
// input in the catalogue's words (and a missing one would end the run at the
// first question): each is kivpack's own, and so are the texts and the ends.
TEST(ReadingUser, AnswersEveryQuestionItself) {
  ExpectOwn(&RunUser::message_text, "message_text");
  ExpectOwn(&RunUser::write, "write");
  ExpectOwn(&RunUser::write_comment, "write_comment");
  ExpectOwn(&RunUser::ask_overwrite, "ask_overwrite");
  ExpectOwn(&RunUser::ask_password, "ask_password");
  ExpectOwn(&RunUser::ask_keep_password, "ask_keep_password");
  ExpectOwn(&RunUser::ask_next_disk, "ask_next_disk");
  ExpectOwn(&RunUser::page_comment, "page_comment");
  ExpectOwn(&RunUser::entry_wanted, "entry_wanted");
  ExpectOwn(&RunUser::on_break, "on_break");
  ExpectOwn(&RunUser::end, "end");
}

}  // namespace
