// host::reset_all leaves nothing of a case behind for the next one.
#include "host/reset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/cursor.h"
#include "host/desktop.h"
#include "host/headless/cursor_testing.h"
#include "host/headless/joystick_testing.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/settings_testing.h"
#include "host/headless/system_testing.h"
#include "host/headless/window_testing.h"
#include "host/ime.h"
#include "host/joystick.h"
#include "host/msgbox.h"
#include "host/settings.h"
#include "host/system.h"
#include "host/window.h"
#include "support/test_support.h"

namespace {

int g_exit_handler_runs = 0;
int g_exit_function_calls = 0;

LRESULT plain_proc(HWND w, uint32_t msg, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, msg, wp, lp);
}

TEST(HostReset, EveryRecordOfTheHostIsForgotten) {
  host::reset_all();
  HWND w = host::create_main_window("TesselMain", "title", 640, 480, plain_proc);
  ASSERT_NE(w, nullptr);
  // Window and messages: queue, quit, timers, paint, keys, drops, menu, window record.
  host::headless_key(VK_SHIFT, true);
  MSG m;
  ASSERT_TRUE(host::peek_message(&m, true));  // the key, so key_is_down follows it
  ASSERT_TRUE(host::key_is_down(VK_SHIFT));
  host::post_message(w, WM_USER, 1, 2);
  host::post_quit_message(3);
  host::set_timer(w, 5, 0);
  host::invalidate_rect(w, nullptr);
  host::headless_drop_file("a.txt");
  host::menu_reset({10, 11});
  host::menu_set_checked(10, true);
  host::menu_redraw();
  host::set_topmost(w, true);
  host::raise_window(w);
  // The other areas and the injections.
  host::clipboard_set_text("clip");
  host::set_text_input(true);
  host::cursor_capture(w);
  host::cursor_set(host::cursor_blank());
  host::cursor_fake().x = 77;
  host::joystick_fake_set(0, true, 1, 2, 3);
  host::JoyReading r;
  ASSERT_TRUE(host::joystick_read(0, &r));
  host::set_box_answers({IDNO});
  host::message_box(nullptr, "t", "c", MB_YESNO | MB_ICONQUESTION);
  host::set_clock([] { return 42u; });
  host::set_local_time([] { return host::LocalTime{2001, 2, 3, 4, 5, 6, 7, 6}; });
  host::set_exit_function([](int) {
    ++g_exit_function_calls;
    throw testing_support::ProcessExit{0};
  });
  host::add_exit_handler([] { ++g_exit_handler_runs; });
  testing_support::TempDir dir;
  host::settings_set_root(dir.path());

  host::reset_all();

  EXPECT_EQ(host::main_window(), nullptr);
  EXPECT_FALSE(host::headless_window_state().exists);
  EXPECT_FALSE(host::peek_message(&m, true));  // no message, quit, paint or timer
  EXPECT_FALSE(host::key_is_down(VK_SHIFT));
  std::string path;
  EXPECT_FALSE(host::dropped_file_take(&path));
  EXPECT_FALSE(host::menu_exists(10));
  EXPECT_EQ(host::menu_redraw_count(), 0);
  std::string clip = "unread";
  ASSERT_TRUE(host::clipboard_get_text(&clip));
  EXPECT_EQ(clip, "");
  EXPECT_FALSE(host::text_input_on());
  EXPECT_FALSE(host::cursor_is_captured());
  EXPECT_EQ(host::cursor_current(), host::cursor_arrow());
  EXPECT_EQ(host::cursor_fake().x, 0);
  EXPECT_EQ(host::joystick_fake_reads(0), 0);
  EXPECT_FALSE(host::joystick_read(0, &r));
  EXPECT_TRUE(host::take_box_log().empty());
  EXPECT_EQ(host::last_box_style(), 0u);
  unsetenv("TESSEL_BOX");
  EXPECT_EQ(host::message_box(nullptr, "t", "c", MB_YESNO), IDYES);  // the first button again
  EXPECT_NE(host::clock_ms(), 42u);
  EXPECT_NE(host::local_time().year, 2001);
  EXPECT_EQ(host::settings_root(), host::config_directory() + "/tessel");
  // The handler and the injected exit are gone: a fresh catch sees exit_process alone.
  testing_support::catch_process_exit();
  EXPECT_THROW(host::exit_process(0), testing_support::ProcessExit);
  EXPECT_EQ(g_exit_handler_runs, 0);
  EXPECT_EQ(g_exit_function_calls, 0);
  // The old handle stays allocated and answers as a destroyed window.
  EXPECT_EQ(host::send_message(w, WM_USER, 0, 0), 0);
  host::reset_all();
}

}  // namespace
