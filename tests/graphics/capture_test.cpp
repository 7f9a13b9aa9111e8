// The screen capture: what the file holds for each view, a write that fails, and the save dialog
// (proposed name, chooser answers, boxes, the remembered folder, input method and input state).
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "graphics/capture.h"
#include "host/encoding.h"
#include "host/headless/chooser_testing.h"
#include "host/headless/msgbox_testing.h"
#include "host/headless/settings_testing.h"
#include "host/ime.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "sprite_test_util.h"

namespace spritetest {
namespace {

// Compares captured BMP files with pages whose pixels encode their own position, and drives the
// save dialog with scripted chooser answers. The Capture fixture supplies the page and an output
// folder; CaptureDialog adds a settings store, a fixed clock and the release data kind. A dialog
// test queues an answer, calls capture_save_dialog, then takes the chooser and box logs and reads
// the stored CapFolder. After the engine is reset, the settings root has to be set again before
// the stored folder can be read.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a little-endian value. The casts to uint8_t matter where char is signed: a byte like 0xD0
// would otherwise spread its sign into the higher bits. The bytes D0 16 00 00 give 0x16D0, which
// is 5840.
uint32_t u32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

class Capture : public SpriteTest {
 protected:
  // A 640 x 480 front page whose pixels hold their place: red x, green y (both modulo 256).
  page* placed_front() {
    page* front = page_new_rgb(640, 480, 1);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        set(front, x, y, uint32_t(x & 255) << 16 | uint32_t(y & 255) << 8);
    screen_set_frontbuffer(front);
    return front;
  }
  testing_support::TempDir dir;
};

TEST_F(Capture, TheFileHoldsWhatTheWindowShowsOfThePage) {
  // Origin and shift add up, and a negative sum cuts that many pixels from the left or top. In the
  // last case x is -40 + 10 = -30, so the picture starts at page column 30 and is 640 - 30 = 610
  // wide; y is -9, which leaves 471 rows. A positive origin, as in the letterboxed case, cuts
  // nothing.
  struct Case {
    const char* what;
    int origin_x, origin_y, shift_x, shift_y;
    uint32_t w, h;
    int first_x, first_y;  // the page pixel at the captured rectangle's top left
  } cases[] = {
      {"plain", 0, 0, 0, 0, 640, 480, 0, 0},
      {"letterboxed", 80, 30, 0, 0, 640, 480, 0, 0},
      {"cropped by the view", -40, -20, 0, 0, 600, 460, 40, 20},
      {"shifted up and left", 0, 0, -7, -3, 633, 477, 7, 3},
      {"cropped and shifted", -40, 0, 10, -9, 610, 471, 30, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    placed_front();
    screen_set_view(c.origin_x, c.origin_y, 640, 480, 1.0, 1.0);
    // Set after the view, because setting the view is expected to drop an earlier shift; see the
    // full-size capture after the loop.
    screen_set_shift(c.shift_x, c.shift_y);
    const std::string path = dir.path() + "/shot.bmp";
    ASSERT_EQ(capture_write_bmp(path.c_str()), 0);
    const std::string b = read(path);
    // Rows are padded to a multiple of four bytes: 633 pixels are 1899 bytes and take 1900, 610
    // pixels are 1830 and take 1832.
    const size_t row = (size_t(c.w) * 3 + 3) / 4 * 4;
    // 54 header bytes, the rows and two closing zero bytes. This has to stop the test on a
    // mismatch, since the reads below index into the string.
    ASSERT_EQ(b.size(), 54 + c.h * row + 2);
    EXPECT_EQ(u32(b, 2), b.size());
    EXPECT_EQ(u32(b, 18), c.w);
    EXPECT_EQ(u32(b, 22), c.h);
    EXPECT_EQ(u32(b, 34), 0u);  // biSizeImage
    // The last row of the file is the top row of what the window shows.
    const size_t top = 54 + (c.h - 1) * row;
    // A pixel is stored as blue, green, red, so its third byte is the red that holds x.
    EXPECT_EQ(uint8_t(b[top + 2]), c.first_x);
    EXPECT_EQ(uint8_t(b[top + 1]), c.first_y);
    // The file starts with the lowest row, so the last pixel of that first row is the bottom right
    // corner.
    const size_t bottom_right = 54 + (c.w - 1) * 3;
    // Every case ends at page pixel 639, 479, which modulo 256 gives 127 here and 223 for green.
    EXPECT_EQ(uint8_t(b[bottom_right + 2]), (c.first_x + int(c.w) - 1) & 255);
    EXPECT_EQ(uint8_t(b[bottom_right + 1]), (c.first_y + int(c.h) - 1) & 255);
    EXPECT_EQ(b.substr(b.size() - 2), std::string(2, '\0'));
  }
  // 640 wide: rows of exactly 1920 bytes, no padding.
  screen_set_view(0, 0, 640, 480, 1.0, 1.0);
  // The last case left a shift of 10, -9. The full 480 rows expected here come out only if setting
  // the view cleared it; otherwise 471 would remain.
  ASSERT_EQ(capture_write_bmp((dir.path() + "/full.bmp").c_str()), 0);
  EXPECT_EQ(read(dir.path() + "/full.bmp").size(), 54u + 480u * 1920u + 2u);
}

TEST_F(Capture, EveryByteOfAPaddedFile) {
  // 642 x 3: rows of 1926 pixel bytes and 2 zero bytes. Each pixel's bytes say where it lies in
  // memory, so a swapped channel, a wrong row order or a stray byte shows.
  struct Case {
    const char* what;
    bool bottom_up;  // the page's DIB; the file's first row is memory row 2, or 0 for bottom-up
  } cases[] = {{"top-down page", false}, {"bottom-up page", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fresh(642, 3);
    page* front = page_new_rgb(642, 3, 1);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 642; ++x)
        set(front, x, y, uint32_t(0x10 + y) << 16 | uint32_t(x >> 8) << 8 | uint32_t(x & 255));
    // Changed after the pixels are laid down, so the memory stays the same and only its meaning
    // turns: with a positive biHeight, memory row 0 is the bottom row.
    if (c.bottom_up) front->bitmap_info->header.biHeight = 3;
    screen_set_frontbuffer(front);
    screen_set_view(0, 0, 642, 3, 1.0, 1.0);
    const std::string path = dir.path() + "/padded.bmp";
    ASSERT_EQ(capture_write_bmp(path.c_str()), 0);

    const unsigned char header[54] = {
        'B',  'M',  0xD0, 0x16, 0, 0, 0, 0, 0, 0,  // 54 + 3 x 1928 + 2 = 5840 bytes
        0x36, 0,    0,    0,                       // the rows begin at 54
        40,   0,    0,    0,    0x82, 2, 0, 0, 3, 0, 0, 0, 1, 0, 24, 0};
    // Only the first 30 bytes are spelled out, up to the 24 bits per pixel; the other 24 bytes of
    // the header are zero.
    std::string want(reinterpret_cast<const char*>(header), 30);
    want.append(24, '\0');
    for (int k = 0; k < 3; ++k) {
      // k counts rows in the file and y is the memory row found there: 2, 1, 0 for the top-down
      // page, 0, 1, 2 for the bottom-up one.
      const int y = c.bottom_up ? k : 2 - k;
      for (int x = 0; x < 642; ++x) {
        // Blue holds the low byte of x and green the rest: column 641 is 0x281, so 0x81 and then
        // 0x02.
        want += char(x & 255);
        want += char(x >> 8);
        want += char(0x10 + y);
      }
      want.append(2, '\0');
    }
    want.append(2, '\0');
    const std::string got = read(path);
    // The sizes must agree before the comparison below, because std::mismatch walks want for as
    // many bytes as got has.
    ASSERT_EQ(got.size(), 5840u);
    // Compared as a bool so that a failure prints a position instead of two binary strings.
    EXPECT_TRUE(got == want) << "first difference at byte "
                             << std::distance(got.begin(), std::mismatch(got.begin(), got.end(),
                                                                         want.begin())
                                                               .first);
  }
}

TEST_F(Capture, AFileThatCannotBeMadeLeavesTheOldOneAsItWas) {
  placed_front();
  const std::string old_path = dir.write("old.bmp", "old picture");
  // The picture cannot be written whole, as on a full disk.
  int result;
  {
    // Far below the 921656 bytes of a 640 x 480 picture, so the write has to fail partway.
    testing_support::FileSizeLimit limit(4096);
    ASSERT_TRUE(limit.ok());
    result = capture_write_bmp(old_path.c_str());
  }
  EXPECT_EQ(result, 1);
  // Writing straight over the old file would have destroyed it before the limit was reached.
  EXPECT_EQ(read(old_path), "old picture");
  EXPECT_EQ(testing_support::regular_files(dir.path()), 1);  // no temporary left behind
}

class CaptureDialog : public Capture {
 protected:
  void SetUp() override {
    Capture::SetUp();
    store_root_ = store_.path();
    host::settings_set_root(store_root_);
    // The proposed name contains the time, so the clock is pinned: 2026 appears as 26, and month,
    // day and time are padded to two digits.
    host::set_local_time([] { return host::LocalTime{2026, 3, 4, 9, 5, 7, 0, 3}; });
    vm_error_silent_set(2);  // release data
  }
  // A read that fails gives "(none)", which keeps a value that was never stored apart from an
  // empty one.
  static std::string cap_folder() {
    char buf[512];
    if (reg_read_string(reg_global_name(), reg_local_name(), "CapFolder", "", buf, sizeof buf) != 0)
      return "(none)";
    return buf;
  }
  static host::ChooserAnswer chosen(const std::string& path) {
    return {host::ChooserResult::chosen, path};
  }
  testing_support::TempDir store_;
  // Kept as a member because tests that restart the engine have to point the settings at the same
  // store again.
  std::string store_root_;
};

TEST_F(CaptureDialog, ProposesTheNameWritesTheFileAndRemembersTheFolder) {
  placed_front();
  const std::string sub = dir.path() + "/shots";
  std::filesystem::create_directories(sub);
  host::set_chooser_answers({chosen(sub + "/first.bmp")});
  // A held key and the key lock are planted here to show that the dialog clears both.
  input_state_get().down['A'] = 1;
  input_state_get().key_lock = 1;

  EXPECT_EQ(capture_save_dialog(), 0);
  auto shown = host::take_chooser_log();
  ASSERT_EQ(shown.size(), 1u);
  const host::SaveFileRequest& r = shown[0].request;
  EXPECT_EQ(r.name, "Capture_(26年03月04日 09時05分07秒).bmp");
  EXPECT_EQ(r.title, "画面の保存(キャプチャ)");
  EXPECT_EQ(r.filter_name, "BMP Files (*.BMP)");
  EXPECT_EQ(r.pattern, "*.bmp");
  EXPECT_EQ(r.default_ext, "bmp");
  EXPECT_TRUE(r.confirm_overwrite);
  // Without a stored CapFolder the dialog opens in savedata below the current directory.
  EXPECT_EQ(r.folder, host::utf8_to_sjis(std::filesystem::current_path().string()) + "/savedata");
  // Text input is on while the chooser is up and off again once the dialog has returned.
  EXPECT_TRUE(shown[0].text_input);
  EXPECT_FALSE(host::text_input_on());
  EXPECT_EQ(input_state_get().down['A'], 0);
  EXPECT_EQ(input_state_get().key_lock, 0);
  EXPECT_EQ(read(sub + "/first.bmp").size(), 54u + 480u * 1920u + 2u);
  EXPECT_EQ(cap_folder(), sub);
  EXPECT_TRUE(host::take_box_log().empty());

  // The next capture opens there, also after a restart; a name without extension gets ".bmp".
  engine_test_reset();
  fresh(640, 480);
  // The engine was reset but the store on disk is the same, so the folder checked below must come
  // from there and not from memory.
  host::settings_set_root(store_root_);
  placed_front();
  host::set_chooser_answers({chosen(dir.path() + "/second")});
  EXPECT_EQ(capture_save_dialog(), 0);
  shown = host::take_chooser_log();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].request.folder, sub);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/second.bmp"));
  // The remembered folder follows the latest capture, from shots back to its parent.
  EXPECT_EQ(cap_folder(), dir.path());
}

TEST_F(CaptureDialog, TheBaseNameComesFromTheEnvironmentOrTheTitle) {
  // With release data the name comes from CAPTURE_NAME, or is Capture_ without it, and the title
  // is ignored. With development data the title is used even if CAPTURE_NAME is set.
  struct Case {
    int silent_kind;  // 2 release, 0 development
    const char* env;
    const char* title;
    const char* name;
  } cases[] = {
      {2, "", "ignored", "Capture_(26年03月04日 09時05分07秒).bmp"},
      {2, "CAPTURE_NAME Shot_\n", "ignored", "Shot_(26年03月04日 09時05分07秒).bmp"},
      {0, "CAPTURE_NAME Shot_\n", "ゲーム", "ゲーム(26年03月04日 09時05分07秒).bmp"},
      // A title is a name, never a path; the trail byte 0x5C of "ソ" stays.
      {0, "", "a/b\\cソ", "a_b_cソ(26年03月04日 09時05分07秒).bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh(640, 480, c.env);
    // fresh starts over with this case's environment, so what SetUp arranged is applied again
    // after it.
    host::settings_set_root(store_root_);
    host::set_local_time([] { return host::LocalTime{2026, 3, 4, 9, 5, 7, 0, 3}; });
    vm_error_silent_set(c.silent_kind);
    host::set_window_title(window_, c.title);
    placed_front();
    // No answer is queued, yet the request is logged, so the name can be checked without writing a
    // file.
    EXPECT_EQ(capture_save_dialog(), -1);  // cancelled
    auto shown = host::take_chooser_log();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].request.name, c.name);
  }
}

TEST_F(CaptureDialog, RefusalsAndFailuresWriteNothingAndForgetNothing) {
  placed_front();
  const std::string d = dir.path() + "/";
  // The filler brings the whole path, folder and extension included, to exactly 191 characters.
  // The subtraction is unsigned, so the folder part must not exceed 187 characters or the count
  // wraps around.
  const std::string longest_ok = d + std::string(191 - d.size() - 4, 'n') + ".bmp";
  const std::string too_long = d + std::string(192 - d.size() - 4, 'n') + ".bmp";
  // 259 characters and the terminating zero make 260.
  const std::string fills_buffer = d + std::string(259 - d.size() - 4, 'n') + ".bmp";
  const std::string over_buffer = d + std::string(260 - d.size() - 4, 'n') + ".bmp";
  ASSERT_EQ(longest_ok.size(), 191u);
  struct Case {
    const char* what;
    host::ChooserAnswer answer;
    int result;
    const char* box;  // nullptr: none
    bool stored;
  } cases[] = {
      {"cancelled", {host::ChooserResult::cancelled, ""}, -1, nullptr, false},
      {"the chooser failed", {host::ChooserResult::failed, ""}, -1, "エラーです", false},
      {"192 characters", chosen(too_long), -1, "ファイル名が長すぎます", false},
      {"259 characters: the dialog's buffer is full", chosen(fills_buffer), -1,
       "ファイル名が長すぎます", false},
      {"260 characters: more than the dialog's buffer holds", chosen(over_buffer), -1,
       "エラーです", false},
      {"191 characters", chosen(longest_ok), 0, nullptr, true},
      {"a folder that is not there", chosen(d + "gone/x.bmp"), -1, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with nothing stored; otherwise the folder kept by the 191 character case
    // would show up in the case after it.
    reg_delete_settings_user(reg_global_name(), reg_local_name());
    host::set_chooser_answers({c.answer});
    EXPECT_EQ(capture_save_dialog(), c.result);
    const auto boxes = testing_support::box_texts();
    if (c.box == nullptr) {
      EXPECT_TRUE(boxes.empty());
    } else {
      EXPECT_EQ(boxes, std::vector<std::string>{c.box});
      EXPECT_EQ(host::last_box_style(), 0x40010u);  // the error box
    }
    // The folder is remembered only when a picture was written; a cancel, a refusal or a failed
    // write leaves the setting absent.
    EXPECT_EQ(cap_folder(), c.stored ? dir.path() : "(none)");
    EXPECT_FALSE(host::text_input_on());
  }
  EXPECT_FALSE(std::filesystem::exists(too_long));
  // A missing folder makes the capture fail and is not created on the way.
  EXPECT_FALSE(std::filesystem::exists(d + "gone"));
}

TEST_F(CaptureDialog, NothingToCaptureShowsNothing) {
  // A usable answer is waiting, so a chooser opened by mistake would write x.bmp and be noticed.
  host::set_chooser_answers({chosen(dir.path() + "/x.bmp")});
  for (bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "8-bit front page" : "no front page");
    // Both a missing front page and an 8-bit one must be turned down before any chooser or box
    // appears.
    screen_set_frontbuffer(grey ? page_new_grey(64, 64, 1) : nullptr);
    input_state_get().down['B'] = 1;
    EXPECT_EQ(capture_save_dialog(), -1);
    EXPECT_TRUE(host::take_chooser_log().empty());
    EXPECT_TRUE(host::take_box_log().empty());
    // The input state is cleared even when there is nothing to capture.
    EXPECT_EQ(input_state_get().down['B'], 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x.bmp"));
    EXPECT_EQ(cap_folder(), "(none)");
  }
}

}  // namespace
}  // namespace spritetest
