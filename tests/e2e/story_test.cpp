// Story text through the real program: two pages of Japanese text with speaker names in the
// message area of the front page, clicked through by the input script; the handlers of the
// console's events write them to the debug log; the wheel replays the earlier page from the
// backlog into a box of its own. Captures are compared with the rectangles the lines reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "e2e/game.h"
#include "fixtures/assembler.h"
#include "host/encoding.h"
#include "platform/hash.h"
#include "text/console.h"

namespace e2e {
namespace {

// An event name the script can hook whose name key is the console's event key: a prefix and
// four bytes chosen so that the name's CRC-32 comes out as the key, as assembler escapes.
std::string name_for_key(uint32_t key) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  for (char tag = 'a'; tag <= 'z'; ++tag) {
    std::string prefix = std::string("ev_") + tag;
    uint32_t reg = 0xFFFFFFFFu;
    for (unsigned char ch : prefix) reg = table[(reg ^ ch) & 0xFF] ^ (reg >> 8);
    // After four bytes the register is T[i3] ^ T[i2] >> 8 ^ T[i1] >> 16 ^ T[i0] >> 24: the
    // indexes follow from the wanted register's bytes, top first.
    uint32_t want = key ^ 0xFFFFFFFFu, x = want;
    uint8_t idx[4];
    for (int i = 3; i >= 0; --i) {
      for (uint32_t j = 0; j < 256; ++j)
        if (table[j] >> 24 == x >> 24) idx[i] = uint8_t(j);
      x = (x ^ table[idx[i]]) << 8;
    }
    std::string bytes = prefix, escaped = prefix;
    bool usable = true;
    for (int i = 0; i < 4; ++i) {
      uint8_t b = uint8_t((reg ^ idx[i]) & 0xFF);
      reg = table[idx[i]] ^ (reg >> 8);
      if (b == 0) usable = false;
      bytes += char(b);
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      escaped += hex;
    }
    if (usable && crc32_string(bytes.c_str()) == key) return escaped;
  }
  ADD_FAILURE() << "no name for " << key;
  return "";
}

std::string fn_key(const char* name) {
  return std::to_string(int32_t(tso_name_key(tso_function_name(name))));
}

std::string hook(uint32_t key, const char* function) {
  return "push.i " + fn_key(function) + "\npush.s \"" + name_for_key(key) +
         "\"\nbcall.d event_hook 2\n";
}

constexpr int kW = 320, kH = 240;
// The message area and the backlog's box (x, y, width, height).
constexpr int kMsgX = 10, kMsgY = 150, kMsgW = 300, kMsgH = 80;
constexpr int kLogX = 10, kLogY = 10, kLogW = 300, kLogH = 80;

std::string script() {
  auto box = [](int x, int y, int w, int h) {
    return "push.i " + std::to_string(h) + "\npush.i " + std::to_string(w) + "\npush.i " +
           std::to_string(y) + "\npush.i " + std::to_string(x) +
           "\nbcall get_frontbuffer 0\nbcall.d console_set 5\n";
  };
  std::string s = ".entry main\n.function init\nret\nmain:\n";
  s += hook(EV_PAGE_BREAK, "on_break") + hook(EV_WINDOW_OPEN, "on_open") +
       hook(EV_SPEAKER_NAME, "on_name") + hook(EV_LINE_SHOWN, "on_line") +
       hook(EV_CLICK_WAIT_LOWER_P, "on_click") + hook(EV_CLICK_WAIT_P, "on_click_replay");
  s += box(kMsgX, kMsgY, kMsgW, kMsgH);
  s += reinterpret_cast<const char*>(
      u8R"(push.i 0
push.i 24
push.i 10
push.i 20
push.s "ＭＳ ゴシック"
bcall.d console_font 5
push.i -1
push.i 0xFFFFFF
bcall.d console_color 2
ctrl "w"
text "太郎「こんにちは。今日はいい天気ですね、散歩に行きませんか」"
proc
ctrl "p"
bcall.d input_wait 0
ctrl "w"
text "花子「いいですね。行きましょう」"
proc
ctrl "p"
wheel:
bcall input_wait 0
push.i 8
and.i
jf wheel
push.s "backlog"
bcall.d debugout 1
)");
  s += box(kLogX, kLogY, kLogW, kLogH);
  s += R"(push.i -1
bcall bi_console_prev_hist 1
bcall bi_console_prev_hist 1
bcall.d console_replay 1
push.s "replayed"
bcall.d debugout 1
idle:
push.i -1
bcall.d wait 1
jmp idle
.function on_break
push.s "break"
bcall.d debugout 1
push.i 0
ret
.function on_open
push _b:-3
push _a:-2
push.s "open"
bcall.d debugout 3
push.i 0
ret
.function on_name
push _s$:-2
push.s "name"
bcall.d debugout 2
push.i 0
ret
.function on_line
push _h:-6
push _w:-5
push _y:-4
push _x:-3
push.s "line"
bcall.d debugout 5
push.i 0
ret
.function on_click
push.s "click"
bcall.d debugout 1
push.i 0
ret
.function on_click_replay
push.s "click replay"
bcall.d debugout 1
push.i 0
ret
)";
  return s;
}

struct Shot {
  int w = 0, h = 0;
  std::string bytes;
  bool ok() const { return w == kW && h == kH; }
  // True when the pixel is not the black background.
  bool ink(int x, int y) const {
    size_t row = (size_t(w) * 3 + 3) / 4 * 4;
    size_t at = 54 + size_t(h - 1 - y) * row + size_t(x) * 3;
    return bytes[at] || bytes[at + 1] || bytes[at + 2];
  }
};

Shot load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Shot s;
  s.bytes.assign(std::istreambuf_iterator<char>(in), {});
  if (s.bytes.size() < 54) return s;
  s.w = uint8_t(s.bytes[18]) | uint8_t(s.bytes[19]) << 8;
  s.h = uint8_t(s.bytes[22]) | uint8_t(s.bytes[23]) << 8;
  return s;
}

struct Rect {
  int x, y, w, h;
};

// The lines the log reported, in order ("line x y w h").
std::vector<Rect> lines(const std::string& log) {
  std::vector<Rect> out;
  std::istringstream in(log);
  std::string entry;
  while (std::getline(in, entry)) {
    size_t at = entry.find(" line ");
    if (at == std::string::npos) continue;
    Rect r{};
    if (std::sscanf(entry.c_str() + at, " line %d %d %d %d", &r.x, &r.y, &r.w, &r.h) == 4)
      out.push_back(r);
  }
  return out;
}

// Ink inside each rectangle, and none anywhere outside all of them.
void expect_ink_only_in(const Shot& s, const std::vector<Rect>& rects, const char* what) {
  ASSERT_TRUE(s.ok()) << what;
  std::vector<int> inside(rects.size(), 0);
  int outside = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      if (!s.ink(x, y)) continue;
      bool in = false;
      for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
          ++inside[i];
          in = true;
        }
      }
      outside += !in;
    }
  EXPECT_EQ(outside, 0) << what;
  for (size_t i = 0; i < rects.size(); ++i)
    EXPECT_GT(inside[i], rects[i].w * rects[i].h / 4) << what << " line " << i;
}

TEST(Story, TwoPagesClickedThroughAndTheWheelReplaysTheFirst) {
  Game g;
  g.env("TITLEBAR story\nREG_GLOBAL E2E\nREG_LOCAL STORY\nCLIENT_WIDTH 320\nCLIENT_HEIGHT 240\n");
  g.script("start", script());
  // Wide margins between the steps: the program starts slower under the sanitizers.
  GameRun r = g.run("", reinterpret_cast<const char*>(u8R"(1500 capture one.bmp
2000 down left 160 200
2050 up left 160 200
3000 capture two.bmp
3500 wheel 120 160 200
4500 capture back.bmp
5000 close
)"));
  EXPECT_EQ(r.exit_code, 0) << r.err;

  // The events in order: the first line of each log entry after its time stamp ("YYMMDD_HHMM"),
  // without the blank debugout puts behind each value.
  std::vector<std::string> events;
  std::istringstream in(r.log);
  for (std::string entry; std::getline(in, entry);) {
    if (entry.size() < 12 || entry[6] != '_' || entry[11] != ' ') continue;
    std::string text = entry.substr(12);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    events.push_back(text);
  }
  const std::vector<std::string> want = {
      "break",
      "open 0 0",
      "name 太郎",
      "line 10 150 300 20",
      "line 30 174 260 20",  // the opening quote's hanging indent
      "click",
      "break",
      "name 花子",
      "line 10 150 280 20",
      "click",
      "backlog",
      "name 太郎",
      "line 10 10 300 20",
      "line 30 34 260 20",
      "click replay",
      "replayed",
  };
  EXPECT_EQ(events, want) << r.log;

  std::vector<Rect> all = lines(r.log);
  ASSERT_EQ(all.size(), 5u) << r.log;
  Shot one = load(g.dir() + "/one.bmp"), two = load(g.dir() + "/two.bmp"),
       back = load(g.dir() + "/back.bmp");
  // The first page: its two lines; the second page is drawn over the first without clearing
  // (the scripts clear the window), so it holds both and differs from the first.
  expect_ink_only_in(one, {all[0], all[1]}, "first page");
  expect_ink_only_in(two, {all[0], all[1]}, "second page");
  EXPECT_NE(one.bytes, two.bytes);
  // The replay: the first page's lines again in the backlog's box, the same pixels one page
  // apart.
  expect_ink_only_in(back, {all[0], all[1], all[3], all[4]}, "backlog");
  ASSERT_TRUE(back.ok());
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < kW; ++x)
      ASSERT_EQ(back.ink(x, kLogY + y), one.ink(x, kMsgY + y)) << x << "," << y;
}

}  // namespace
}  // namespace e2e
