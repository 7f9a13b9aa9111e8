/*
 * Checks how the headless message_box picks a button without a user: from the answers a test sets,
 * else from TESSEL_BOX, else the first button of the set. Each answer list is used up in order and
 * its last entry then repeats, so the order of the calls in a test matters. The boxes also leave a
 * log and a stderr line, which are compared here. A separate test covers the answer the SDL side
 * gives when a box cannot be shown.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "host/headless/msgbox_testing.h"
#include "host/msgbox.h"
#include "host/reset.h"
#include "host/sdl/msgbox_sdl.h"
#include "support/test_support.h"

namespace {

// Clears the variable and resets the engine on both sides of a test, because the answers, the log
// and the environment belong to the whole process and would otherwise reach the next test.
class HostBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("TESSEL_BOX");
    engine_test_reset();
  }
  void TearDown() override {
    unsetenv("TESSEL_BOX");
    engine_test_reset();
  }
};

TEST_F(HostBoxes, WithoutAnswersEachSetGivesItsFirstButton) {
  struct Case {
    unsigned style;
    int first;
  } cases[] = {{MB_OK, IDOK},
               {MB_OKCANCEL, IDOK},
               {MB_ABORTRETRYIGNORE, IDABORT},
               {MB_YESNOCANCEL, IDYES},
               {MB_YESNO, IDYES},
               {MB_RETRYCANCEL, IDRETRY},
               {MB_YESNO | MB_ICONQUESTION | MB_TOPMOST, IDYES}};
  for (const Case& c : cases) EXPECT_EQ(host::message_box(nullptr, "t", "c", c.style), c.first);
}

TEST_F(HostBoxes, EnvironmentAnswersInOrderTheLastRepeating) {
  setenv("TESSEL_BOX", "no, Retry,7,bogus,cancel", 1);
  // The reset comes after setenv so that the boxes below start from the first entry of the new
  // list.
  host::reset_all();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(host::message_box(nullptr, "a", "c", MB_YESNO), IDNO);
  EXPECT_EQ(host::message_box(nullptr, "b", "c", MB_RETRYCANCEL), IDRETRY);
  // A number is taken as a button id: 7 is IDNO. The entries before it show that case and a
  // leading blank do not matter.
  EXPECT_EQ(host::message_box(nullptr, "c", "c", MB_YESNOCANCEL), IDNO);
  EXPECT_EQ(host::message_box(nullptr, "d", "c", MB_OKCANCEL), IDOK);  // unknown: first button
  // The unknown entry used up its turn, so this box gets "cancel", which then repeats for the
  // boxes after it.
  EXPECT_EQ(host::message_box(nullptr, "e", "c", MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(host::message_box(nullptr, "f", "c", MB_RETRYCANCEL), IDCANCEL);
  // An answer the set does not offer: its first button.
  EXPECT_EQ(host::message_box(nullptr, "g", "c", MB_OK), IDOK);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unknown answer \"bogus\""), std::string::npos);
}

TEST_F(HostBoxes, TestAnswersOverrideTheEnvironment) {
  setenv("TESSEL_BOX", "no", 1);
  host::reset_all();
  host::set_box_answers({IDCANCEL, IDYES});
  EXPECT_EQ(host::message_box(nullptr, "a", "c", MB_YESNOCANCEL), IDCANCEL);
  EXPECT_EQ(host::message_box(nullptr, "b", "c", MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(host::message_box(nullptr, "c", "c", MB_YESNOCANCEL), IDYES);
  host::set_box_answers({});
  // An empty list does not bring the environment back: TESSEL_BOX still says "no", yet the first
  // button is given.
  EXPECT_EQ(host::message_box(nullptr, "d", "c", MB_YESNOCANCEL), IDYES);
}

TEST_F(HostBoxes, EveryBoxIsLoggedAndPrintedInUtf8) {
  ::testing::internal::CaptureStderr();
  host::message_box(nullptr, "ファイルがありません", "ゲーム", MB_OK | MB_ICONERROR);
  std::string err = ::testing::internal::GetCapturedStderr();
  // The literal below is UTF-8 in the source and must reach stderr unchanged.
  EXPECT_EQ(err,
            "[box] \xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0: "
            "\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8c\xe3\x81\x82"
            "\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93\n");
  // An entry is the title, a bar and the text, the reverse of the argument order. Taking the log
  // empties it, as the next line checks.
  EXPECT_EQ(host::take_box_log(), (std::vector<std::string>{"ゲーム|ファイルがありません"}));
  EXPECT_TRUE(host::take_box_log().empty());
  EXPECT_EQ(host::last_box_style(), static_cast<unsigned>(MB_OK | MB_ICONERROR));
}

TEST_F(HostBoxes, BoxesFromOtherThreadsAreAnsweredThere) {
  host::set_box_answers({IDNO});
  int r = 0;
  ::testing::internal::CaptureStderr();
  // The join comes before r is read, so the result needs no lock.
  std::thread([&] { r = host::message_box(nullptr, "t", "c", MB_YESNO); }).join();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, IDNO);
  EXPECT_EQ(host::take_box_log().size(), 1u);
}

}  // namespace

namespace {

// The answer depends on the button set alone, and icon and topmost bits must not change it: cancel
// where the set has it, otherwise abort, no or the lone OK.
TEST(HostBoxesUnshown, ABoxTheDesktopCannotShowNeverAnswersRetry) {
  // A caller repeats what failed on Retry; without a box that would loop for ever.
  struct Case {
    unsigned style;
    int answer;
  } cases[] = {{MB_RETRYCANCEL | MB_ICONERROR | MB_TOPMOST, IDCANCEL},
               {MB_ABORTRETRYIGNORE, IDABORT},
               {MB_YESNO | MB_ICONQUESTION, IDNO},
               {MB_YESNOCANCEL, IDCANCEL},
               {MB_OKCANCEL, IDCANCEL},
               {MB_OK | MB_ICONWARNING | MB_TOPMOST, IDOK}};
  for (const Case& c : cases)
    EXPECT_EQ(host::sdl::message_box_unshown_answer(c.style), c.answer) << c.style;
}

}  // namespace
