// The run-time: the catalogue ring, the questions, the filters of shown text,
// and the ends of the run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt/cipher.h"
#include "platform/posix/host.h"
#include "runtime/console.h"
#include "runtime/prompts.h"
#include "runtime/run_state.h"
#include "runtime/shown_text.h"
#include "support/capture.h"

namespace {

// A number the catalogue gives no text.
constexpr MessageId MissingText = static_cast<MessageId>(130);

// A fetched text holds only until its slot comes round again, so a caller can keep eight at once.
// A number without text yields an empty string, not null.
TEST(Catalogue, RingOfEightSlots) {
  const char* first = GetMessageText(EntryOk);
  for (int i = 0; i < 7; i++) GetMessageText(AllOk);
  EXPECT_STREQ(first, " Ok");  // intact through seven more fetches
  GetMessageText(AllOk);
  EXPECT_STRNE(first, " Ok");  // the eighth after it reuses its slot
  EXPECT_STREQ(GetMessageText(MissingText), "");
}

// Names are padded to 56 columns: 10 characters and 46 spaces, then 4 and 52. The name 50%s
// carries a conversion of its own, which a second formatting pass would try to fill from an
// argument that isn't there. MissingText adds nothing, so the output ends with the error total.
TEST(Catalogue, PrintMessageDoesNotFormatItsResultAgain) {
  CapturedRun r = CaptureRun([] {
    PrintMessage(ExtractEntryLine, "abcdefghij");
    PrintMessage(OmitFolderLine, "50%s");
    PrintMessage(ErrorTotal, 3);
    PrintMessage(MissingText);
  });
  EXPECT_EQ(r.output, "\nExtraire    abcdefghij" + std::string(46, ' ') + "\nOmettre     50%s" + std::string(52, ' ') +
                          "\nNombre total d'erreurs: 3");
}

// Case doesn't matter and only the first character counts, so a leading space is NoOption. An
// empty line is NoOption too, while input that has ended gives NoAnswer.
TEST(Prompts, AskChoiceShowsTheOptionsAndTakesTheFirstLetter) {
  struct Case {
    const char* answer;
    Answer choice;
  } cases[] = {{"o\n", AnswerYes},       {"N\n", AnswerNo}, {"t\n", AnswerAll}, {"renommer\n", AnswerRename},
               {"Q\n", AnswerQuit},      {"x\n", NoOption}, {" \n", NoOption}, {"\n", NoOption},
               {"", NoAnswer}};
  for (const Case& c : cases) {
    Answer choice = static_cast<Answer>(-2);
    CapturedRun r = CaptureRun([&] { choice = AskChoice(AnswersOverwrite); }, c.answer);
    EXPECT_EQ(choice, c.choice) << c.answer;
    EXPECT_EQ(r.output, "  Oui/Non/Tous/Renommer/Quitter ");
  }
  CapturedRun r = CaptureRun([] { AskChoice(AnswersContinueQuit); }, "c\n");
  EXPECT_EQ(r.output, "  Continuer/Quitter ");
}

TEST(Prompts, ReadConsoleLineDropsTheLineEndAndCutsLongLines) {
  char line[LineCapacity];
  CaptureRun([&] { ReadConsoleLine(line); }, "abc\r\n");
  EXPECT_STREQ(line, "abc");
  std::string longer(250, 'z');
  // Both reads share one captured input, so the second begins wherever the first left off.
  CaptureRun([&] {
    ReadConsoleLine(line);
    ReadConsoleLine(line + 0);
  }, longer + "\nnext\n");
  EXPECT_STREQ(line, "next");  // the rest of the long line was not taken for an answer
}

TEST(Prompts, EmptyPasswordLeavesOnlyZeroBytes) {
  std::memset(run_state.password, 'p', sizeof run_state.password);
  bool typed = true;
  CapturedRun r = CaptureRun([&] { typed = AskPassword("entry", run_state.password); }, "\n");
  EXPECT_FALSE(typed);
  for (char c : run_state.password) ASSERT_EQ(c, 0);
}

TEST(Prompts, PasswordOf127CharactersIsTakenWhole) {
  std::string typed(130, 'k');
  CaptureRun([] { AskPassword("entry", run_state.password); }, typed + "\n");
  EXPECT_EQ(std::strlen(run_state.password), 127u);
  WipePassword();
}

TEST(Prompts, EqualsNoCase) {
  EXPECT_TRUE(EqualsNoCase("EXE", "exe"));
  EXPECT_FALSE(EqualsNoCase("exe", "ex"));
  EXPECT_FALSE(EqualsNoCase("ex", "exe"));
}

// The password and the cipher state made from it.
static void ExpectNoSecretLeft() {
  for (char c : run_state.password) ASSERT_EQ(c, 0);
  const auto* state = reinterpret_cast<const unsigned char*>(&cipher_state);
  for (std::size_t i = 0; i < sizeof cipher_state; i++) ASSERT_EQ(state[i], 0) << "cipher state byte " << i;
}

TEST(Run, FatalEndWipesThePasswordAndPrintsTwoLines) {
  std::strcpy(run_state.password, "secret");
  InitCipher(run_state.password);
  CapturedRun r = CaptureRun([] { AbortRun(Write, WriteError); });
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.exit_code, 5);
  // The first literal is split because a hex escape takes in every hex digit after it, and the c
  // of "criture" is one.
  EXPECT_EQ(r.output, "\nErreur d'\xC3\xA9" "criture\nProgramme termin\xC3\xA9\n");
  ExpectNoSecretLeft();
}

TEST(Run, NormalEndWipesThePassword) {
  std::strcpy(run_state.password, "secret");
  InitCipher(run_state.password);
  ReleaseState(FreeBuffers);
  ExpectNoSecretLeft();
}

// Bytes that form no character of the console's character set never carry a
// C1 code byte or ESC to the terminal, in a UTF-8 console nor in an 8-bit one
// (the unit tests run in the C locale, one byte a character), where 0x80-0x9F
// are C1 controls.  A comment's byte that forms no character shows as '?'
// when something is taken out within a character's length after it, so that
// it never makes a character with the bytes after (EF BB BF, an invisible
// one, in the last case).
TEST(ShownText, MalformedTextCarriesNoC1Control) {
  struct Case {
    std::string text;
    const char* utf8_name;
    const char* utf8_comment;
    const char* bytes_name;
    const char* bytes_comment;
  } cases[] = {
      {"\xFF\x99\xAE", "???", "?\xAE", "\xFF?\xAE", "\xFF\xAE"},
      {"\xFF\x9B\x9B\x32\x4A", "???2J", "?", "\xFF??2J", "\xFF"},
      {"\xC2\x9B", "?", "", "\xC2?", "\xC2"},
      {"\xE0\x80\x9B", "???", "?", "\xE0??", "\xE0"},
      {"\xF4\x90\x1B[2J", "???[2J", "?", "\xF4??[2J", "\xF4"},
      {"caf\xE9\xEF\x07\xBB\xBF", "caf?????", "caf??\xBB\xBF", "caf\xE9\xEF?\xBB\xBF", "caf\xE9\xEF\xBB\xBF"},
  };
  const bool saved = host.console_utf8;
  ASSERT_EQ(MB_CUR_MAX, 1u);
  for (bool utf8 : {true, false}) {
    host.console_utf8 = utf8;
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::PrintToString(c.text) + (utf8 ? " in UTF-8" : " in 8 bits"));
      EXPECT_STREQ(ShownName(c.text.c_str()), utf8 ? c.utf8_name : c.bytes_name);
      std::string comment = c.text;
      comment.resize(static_cast<std::size_t>(
          FilterComment(reinterpret_cast<unsigned char*>(comment.data()), static_cast<int>(comment.size()))));
      EXPECT_EQ(comment, utf8 ? c.utf8_comment : c.bytes_comment);
    }
  }
  host.console_utf8 = saved;
}

}  // namespace
