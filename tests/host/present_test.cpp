// The host's paint surface on the headless backend: a paint draws only what its WM_PAINT
// covers, uploads exactly that, and the presented picture is what tests read; the input
// script's capture lines reach the main window as WM_TESSEL_CAPTURE with their file names.
#include "host/present.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "host/headless/present_testing.h"
#include "host/headless/system_testing.h"
#include "host/reset.h"
#include "host/window.h"
#include "support/test_support.h"

namespace {

LRESULT plain(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
  return host::default_window_proc(w, m, wp, lp);
}

class Present : public ::testing::Test {
 protected:
  void SetUp() override {
    host::reset_all();
    w = host::create_main_window("T", "t", 8, 4, plain);
  }
  void TearDown() override { host::reset_all(); }
  // Takes the WM_PAINT of what was invalidated, as the pump would.
  void take_paint() {
    MSG m;
    while (host::peek_message(&m, true))
      if (m.message == WM_PAINT) return;
    FAIL() << "no paint";
  }
  HWND w = nullptr;
};

TEST_F(Present, APaintDrawsAndUploadsOnlyWhatItCovers) {
  host::invalidate_rect(w, nullptr);
  take_paint();
  RECT all = host::paint_begin(w);
  EXPECT_EQ(all.right, 8);
  EXPECT_EQ(all.bottom, 4);
  host::paint_fill(w, RECT{-100, -100, 100, 100}, 0x112233);
  host::paint_end(w);
  EXPECT_EQ(host::headless_presented_pixel(7, 3), 0x112233u);

  RECT part{2, 1, 5, 3};
  host::invalidate_rect(w, &part);
  take_paint();
  RECT got = host::paint_begin(w);
  EXPECT_EQ(got.left, 2);
  EXPECT_EQ(got.bottom, 3);
  // A 2 x 1 picture stretched to 8 x 4 at (0, 0): nearest neighbour, cut to the paint.
  const uint8_t bits[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0, 0};  // blue, green, red
  host::paint_dib(w, bits, 8, 24, nullptr, 2, 1, 0, 0, 8, 4);
  host::paint_end(w);
  host::PresentedFrame f = host::headless_presented_frame();
  EXPECT_EQ(f.last_upload.left, 2);
  EXPECT_EQ(f.last_upload.right, 5);
  EXPECT_EQ(host::headless_presented_pixel(2, 1), 0x030201u);
  EXPECT_EQ(host::headless_presented_pixel(4, 2), 0x060504u);
  EXPECT_EQ(host::headless_presented_pixel(1, 1), 0x112233u);  // outside the paint
  EXPECT_EQ(host::headless_presented_pixel(2, 3), 0x112233u);

  // 8-bit pictures go through their palette; a new client size repaints everything.
  host::set_client_size(w, 4, 2);
  host::invalidate_rect(w, &part);
  take_paint();
  got = host::paint_begin(w);
  EXPECT_EQ(got.right, 4);
  EXPECT_EQ(got.top, 0);
  std::vector<uint32_t> palette(256, 0);
  palette[9] = 0xABCDEF;
  const uint8_t index[4] = {9, 9, 9, 9};
  host::paint_dib(w, index, 4, 8, palette.data(), 4, 1, 0, 0, 4, 2);
  host::paint_end(w);
  f = host::headless_presented_frame();
  EXPECT_EQ(f.width, 4);
  EXPECT_EQ(f.last_upload.right, 4);
  EXPECT_EQ(host::headless_presented_pixel(3, 1), 0xABCDEFu);
  // Drawing outside a paint does nothing.
  host::paint_fill(w, RECT{0, 0, 4, 2}, 0);
  EXPECT_EQ(host::headless_presented_pixel(3, 1), 0xABCDEFu);
}

TEST_F(Present, CaptureLinesArriveAsMessagesWithTheirFiles) {
  testing_support::TempDir dir;
  const std::string script =
      dir.write("input.txt", "0 capture first.bmp\n20 capture second one.bmp\n");
  setenv("TESSEL_INPUT", script.c_str(), 1);
  host::reset_all();  // the script is read again at the next pump
  static uint32_t now;
  now = 1000;
  host::set_clock([] { return now; });
  w = host::create_main_window("T", "t", 8, 4, plain);
  std::vector<std::string> files;
  auto drain = [&] {
    MSG m;
    while (host::peek_message(&m, true)) {
      if (m.message != host::WM_TESSEL_CAPTURE) continue;
      EXPECT_EQ(m.hwnd, w);
      std::string f;
      while (host::capture_request_take(&f)) files.push_back(f);
    }
  };
  drain();
  EXPECT_EQ(files, std::vector<std::string>{"first.bmp"});
  now += 19;
  drain();
  EXPECT_EQ(files.size(), 1u);
  now += 1;
  drain();
  EXPECT_EQ(files, (std::vector<std::string>{"first.bmp", "second one.bmp"}));
  unsetenv("TESSEL_INPUT");
  host::set_clock(nullptr);
}

}  // namespace
