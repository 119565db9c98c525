// The run-time: the catalogue ring, the questions, and the ends of the run.
#include <gtest/gtest.h>

#include <cstring>

#include "crypt/cipher.h"
#include "runtime/console.h"
#include "runtime/prompts.h"
#include "runtime/run_state.h"
#include "support/capture.h"

namespace {

// A number the catalogue gives no text.
constexpr MessageId MissingText = static_cast<MessageId>(130);

TEST(Catalogue, RingOfEightSlots) {
  const char* first = GetMessageText(EntryOk);
  for (int i = 0; i < 7; i++) GetMessageText(AllOk);
  EXPECT_STREQ(first, " Ok");  // intact through seven more fetches
  GetMessageText(AllOk);
  EXPECT_STRNE(first, " Ok");  // the eighth after it reuses its slot
  EXPECT_STREQ(GetMessageText(MissingText), "");
}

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
  EXPECT_EQ(r.output, "\nErreur d'\xC3\xA9" "criture\nProgramme termin\xC3\xA9\n");
  ExpectNoSecretLeft();
}

TEST(Run, NormalEndWipesThePassword) {
  std::strcpy(run_state.password, "secret");
  InitCipher(run_state.password);
  ReleaseState(FreeBuffers);
  ExpectNoSecretLeft();
}

}  // namespace
