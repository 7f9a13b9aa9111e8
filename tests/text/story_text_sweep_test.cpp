// Damaged story text and console commands, fed where the text instructions put them: the
// pending text (TEXT and the "d" control), the commands (CTRL), and one line shown per PROC step
// until the console waits for nothing more; then the backlog that recorded it all is paged both
// ways, counted, replayed through the console and dropped, sometimes after its own bytes were
// damaged as a restored save could hold them. Seeds are small valid texts (speaker names, quotes,
// line-breaking characters in a row, half-width kana, long lines without a break) and commands;
// each variant also draws its console geometry, style and environment from the generator. Every
// call must return, the steps of one text must stay bounded, and the sanitizer builds catch any
// read or write outside a buffer (the renderer clips to the page).
//
// TESSEL_SWEEP_ROUNDS=<n> multiplies the number of variants per seed (default 1), for long runs
// in the sanitizer builds, e.g. TESSEL_SWEEP_ROUNDS=300 test_text --gtest_filter='StoryTextSweep.*'.
// TESSEL_SWEEP_SEED=<n> varies the generator's seed.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text/console_fixture.h"
#include "text/text_builtins.h"
#include "vm/builtin.h"
#include "vm/pending.h"
#include "vm/thread.h"

namespace texttest {
namespace {

int env_int(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

const char* const kTexts[] = {
    "太郎「こんにちは、今日はいい天気ですね。」",
    "「（考え事をしている）」「『本の題』」「「ふむ」」",
    "ああ」」」」、、、。。。ーーーっっっ「「「「（（（【【",
    "a|b‰c　　全角の空白　と半角 の空白",
    "\xB1\xB2\xB3\xB4\xB5\xDE\xDF\xA1\xA2\xA3 ｶﾀｶﾅ",
    "制御\x01\x07\x09\x0A\x0D\x1B\x7F文字",
    "最後に先行バイト\x82",
    "\x81\x20\x81\x7F\x9F\xFD\xE0\x3F\xFC\xFC\x80\xA0\xFD\xFE\xFF",
    "花子「それで、どうするの？」\n次の行",
};

const char* const kCommands[] = {
    "n", "N", "P", "p", "w", "z", "r",
    "c0x00ff00ff0x01000000",
    "f0x000000140x0000000a0x000000190x00000001ＭＳ 明朝",
    "g0x000000010x000000020xffffff9d0x000000040x000000050x00000006",
    "l0x000000640x00000032",
    "o0x0000000a0xfffffff6",
    "s0x00000010",
    "t0x00000064",
    "v1voice01",
    "x文字のフック「」",
};

const char* const kHexFields[] = {"00000000", "00000001", "7fffffff", "80000000", "ffffffff",
                                  "ffffff9d", "00000400", "fffffc00"};

// Damages `s` a few times; commands also get their hexadecimal fields replaced by boundary values.
std::string mutate(std::mt19937& rng, std::string s, bool command) {
  int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    size_t n = s.size();
    switch (rng() % 10) {
      case 0:
        if (n) s[rng() % n] ^= char(1u << (rng() % 8));
        break;
      case 1: {
        static const char kBytes[] = {'\0', char(0xFF), 0x7F, char(0x80), char(0x81), char(0x9F),
                                      char(0xE0), char(0xFC), char(0xA0), '\n'};
        if (n) s[rng() % n] = kBytes[rng() % sizeof kBytes];
        break;
      }
      case 2:
        s.resize(n ? rng() % (n + 1) : 0);
        break;
      case 3:
        s.insert(n ? rng() % (n + 1) : 0, 1, char(rng()));
        break;
      case 4:
        if (n) s.erase(rng() % n, 1 + rng() % 4);
        break;
      case 5:
        if (n) {
          size_t at = rng() % n, len = 1 + rng() % std::min<size_t>(n - at, 64);
          std::string chunk = s.substr(at, len);
          for (int k = int(rng() % 40); k >= 0; --k) s.insert(at, chunk);
        }
        break;
      case 6: {
        // A run of one troublesome character: a lead byte, a line-breaking rule character.
        static const char* const kRuns[] = {"\x82", "」", "「", "ー", "ｶ", "a", "　", "\x81\x7F"};
        std::string run;
        for (int k = int(rng() % 300); k >= 0; --k) run += kRuns[rng() % 8];
        s.insert(n ? rng() % (n + 1) : 0, run);
        break;
      }
      case 7:
        if (command && n > 3) {
          size_t at = 1 + 10 * (rng() % 6) + 2;
          if (at < n) s.replace(at, 8, kHexFields[rng() % 8]);
        } else if (n) {
          s[rng() % n] = char(rng());
        }
        break;
      case 8:
        if (n) s[0] = "nNPpwzrcfglostvx\\?"[rng() % 18];
        break;
      default:
        if (n >= 2) {
          size_t at = rng() % (n - 1);
          s[at] = char(0x81 + rng() % 0x1F);
          s[at + 1] = char(rng() % 0x40);  // no valid trail byte
        }
        break;
    }
  }
  return s;
}

class StoryTextSweep : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    out = page_alloc_rgb(kPageW, kPageH, 0);
  }
  void TearDown() override {
    thread = nullptr;
    ConsoleTest::TearDown();
  }

  static constexpr int kPageW = 320, kPageH = 240;
  // Steps a text may take without using any of it up: empty lines down a box of the heights the
  // variants draw, one line at most 1 pixel high, then the page break.
  static constexpr int kStallBound = 600;

  // A console as a script may leave it: the box anywhere (also off the page), odd sizes.
  void shape(std::mt19937& rng) {
    static const int kSizes[] = {20, 16, 1, 0, -4, 1500, 33};
    static const int kPos[] = {0, 10, -30, 300, 1000, -100000, INT32_MAX - 50, INT32_MIN + 50};
    font_record& r = console().rec;
    r.size = kSizes[rng() % 7];
    // The box's top stays where its lines can reach its bottom without the cursor wrapping
    // round: a wrapped cursor takes some 2^32 / line height steps to come back (the commands'
    // cursor moves still reach the ends of the range).
    r.width = rng() % 3 ? r.size / 2 : int(rng() % 50) - 10;
    r.line_height = rng() % 4 ? r.size + 4 : int(rng() % 10) - 3;
    r.box_left = r.x = kPos[rng() % 8];
    r.box_top = r.y = kPos[rng() % 6];
    r.box_width = rng() % 4 ? 200 : int(rng() % 50) - 5;
    r.box_height = rng() % 4 ? 120 : int(rng() % 30) - 5;
    r.indent = rng() % 4 ? 0 : int(rng() % 200);
    r.proportional = int(rng() % 2);
    r.edge = int32_t(uint32_t(rng() % 9) << 24 | (rng() & 0xFFFFFF));
    r.colour = int32_t(rng());
    r.page = rng() % 8 ? out->handle : int32_t(rng() % 5);
    console().window_open = int(rng() % 4 != 0);
    console().no_history = rng() % 6 ? 0 : 1;
    text_render_mode_set(int32_t(rng() % 3));
    font.extent_of = nullptr;
    if (rng() % 3 == 0) font.extent_of = [](const host::FontRequest& q, std::string_view ch) {
        return ch.size() > 1 ? 2 * q.width : (ch[0] & 1 ? 0 : q.width);
      };
    font.ink = box_ink(&font);
    text_links_get().font_bold = rng() % 3 ? +[] { return 0; } : +[] { return 1; };
    vm_pending_get().choice_skip_active = rng() % 8 ? +[] { return 0; } : +[] { return 1; };
  }

  // Text that does not fit at an indented line start waits, one empty line per step, for the
  // page break at the box's bottom; from a cursor far above the box (moved there by a command)
  // that takes up to 2^32 / line height steps. Such a wait counts as ending (the console's text
  // is dropped), any other stall does not.
  static bool waiting_above_the_box() {
    if (console().rec.y >= console().rec.box_top) return false;
    message_reset();
    return true;
  }

  // PROC until it asks for nothing more; false when it went on without using up any text (a
  // line shown or a speaker name taken) for kStallBound steps.
  bool steps() {
    size_t left = SIZE_MAX;
    for (int stalled = 0; stalled < kStallBound; ++stalled) {
      if (!message_op_proc(2)) return true;
      size_t now = console().current ? std::strlen(console().current->text) : 0;
      if (now < left) stalled = 0;
      left = now;
    }
    return waiting_above_the_box();
  }

  // The console's cursor, box and style, its pending text's first bytes and the last events:
  // what a failure report needs to make the case again.
  static std::string describe() {
    const font_record& r = console().rec;
    char b[300];
    std::snprintf(b, sizeof b,
                  "x %d y %d box %d %d %d %d size %d width %d line %d indent %d prop %d "
                  "replay %d pending",
                  r.x, r.y, r.box_left, r.box_top, r.box_width, r.box_height, r.size, r.width,
                  r.line_height, r.indent, r.proportional, console().replay);
    std::string out = b;
    for (int i = 0; console().current && i < 16 && console().current->text[i]; ++i) {
      std::snprintf(b, sizeof b, " %02x", uint8_t(console().current->text[i]));
      out += b;
    }
    out += "; events";
    size_t n = events().size();
    for (size_t i = n > 8 ? n - 8 : 0; i < n; ++i) out += " " + events()[i];
    return out;
  }

  // Pages the backlog both ways from each end and from a few other places, counts and drops.
  void page_backlog(std::mt19937& rng) {
    for (int32_t start : {-1, -2}) {
      int32_t p = start;
      for (int k = 0; k < 200; ++k) {
        int32_t b = backlog_page_back(p);
        ASSERT_LE(b, BACKLOG_SIZE);
        if (b == p) break;
        p = b;
        (void)backlog_record_text(p);
      }
      for (int k = 0; k < 200; ++k) {
        backlog_page_mode_set(int(rng() % 2));
        int32_t f = backlog_page_forward(p);
        if (f == p || f >= BACKLOG_SIZE) break;
        ASSERT_GT(f, p);
        p = f;
      }
    }
    for (int k = 0; k < 4; ++k) {
      int32_t p = int32_t(rng() % (BACKLOG_SIZE + 6)) - 3;
      backlog_page_mode_set(int(rng() % 2));
      (void)backlog_page_back(p);
      (void)backlog_page_forward(p);
      (void)backlog_record_after(p);
      (void)backlog_is_page_start(backlog_bytes(), p);
    }
    (void)backlog_count_pages(0);
    (void)backlog_count_pages(1);
    if (rng() % 4 == 0) backlog_drop_page();
  }

  // The replay builtin as the dispatcher calls it, again and again until it has removed its
  // argument; false when it did not end.
  bool replay(std::mt19937& rng) {
    if (!thread) {
      thread = vm_thread_create(0);
      vm_thread_switch(thread);
    }
    static vm_signature sig = [] {
      vm_signature s;
      std::string why;
      vm_signature_parse("i", &s, &why);
      return s;
    }();
    const vm_builtin* entry = nullptr;
    for (const vm_builtin& b : text_lib_backlog())
      if (std::string_view(b.name) == "console_replay") entry = &b;
    vm_frame* f = vm_frame_current();
    f->wait_stamp = 0;
    int32_t base = f->sp;
    static const int32_t kStarts[] = {-1, -2, 0, 1, BACKLOG_SIZE - 1, BACKLOG_SIZE, -3};
    int32_t at = rng() % 3 ? kStarts[rng() % 7] : backlog_page_back(int32_t(rng() % BACKLOG_SIZE));
    vm_push_int(at);
    vm_call call(thread, base, 1, 1, entry, &sig);
    // Each call takes one record or shows a line, a speaker name or a page break of its text.
    size_t left = SIZE_MAX;
    int32_t stamp = -1;
    for (int stalled = 0; stalled < kStallBound; ++stalled) {
      entry->handler(call);
      if (vm_frame_current()->sp <= base) return true;
      size_t now = console().current ? std::strlen(console().current->text) : 0;
      if (now < left || vm_frame_current()->wait_stamp != stamp) stalled = 0;
      left = now;
      stamp = vm_frame_current()->wait_stamp;
    }
    if (!waiting_above_the_box()) return false;
    // Without its text the replay goes on to the end of its page.
    for (int k = 0; k < BACKLOG_SIZE; ++k) {
      entry->handler(call);
      if (vm_frame_current()->sp <= base) return true;
    }
    return false;
  }

  page* out = nullptr;
  vm_thread* thread = nullptr;
};

TEST_F(StoryTextSweep, DamagedTextAndCommandsNeverBreakTheConsoleOrTheBacklog) {
  const int rounds = env_int("TESSEL_SWEEP_ROUNDS", 1);
  std::mt19937 rng(uint32_t(env_int("TESSEL_SWEEP_SEED", 20261219)));
  static const char* const kEnvs[] = {
      "", "NAMEPOPUP 0\n", "KINSOKU_TYPE 1\n", "KINSOKU_TYPE 3\nSPACEINDENT 0\n",
      "KINSOKU_TYPE 2\nINDENTOFFSET -40\nCLIENT_WIDTH 100\n",
      "GYOUTOUKINSOKU a\x82\nGYOUMATUKINSOKU \x81\n"};
  int variants = 0, unbounded = 0;
  const int per_seed = 12 * rounds;
  const int seeds = int(std::size(kTexts));
  for (int s = 0; s < seeds; ++s) {
    for (int v = 0; v < per_seed; ++v, ++variants) {
      SCOPED_TRACE("seed " + std::to_string(s) + " variant " + std::to_string(v));
      int e = int(rng() % std::size(kEnvs));
      if (*kEnvs[e]) env(kEnvs[e]);
      shape(rng);
      // A few pieces of text and commands, each followed by the PROC steps a script would make.
      for (int piece = int(rng() % 5); piece >= 0; --piece) {
        if (rng() % 3 == 0) {
          std::string cmd = mutate(rng, kCommands[rng() % std::size(kCommands)], true);
          console_exec_command(cmd, int(rng() % 2));
          continue;
        }
        std::string text = mutate(rng, rng() % 4 ? kTexts[s] : kTexts[rng() % seeds], false);
        console_pending_append(text);
        if (rng() % 3 == 0) continue;  // TEXT twice before PROC
        if (!steps()) {
          ++unbounded;
          ADD_FAILURE() << "PROC steps did not end for a text of " << text.size() << " bytes " << describe();
          message_reset();
        }
      }
      if (rng() % 3 == 0) {
        uint8_t* b = backlog_bytes();
        for (int k = int(rng() % 8); k >= 0; --k) {
          size_t at = BACKLOG_SIZE - 1 - rng() % 600;
          b[at] = rng() % 2 ? uint8_t(rng()) : uint8_t(rng() % 2 ? 0xFF : 0);
        }
      }
      page_backlog(rng);
      if (rng() % 2 && !replay(rng)) {
        ++unbounded;
        ADD_FAILURE() << "the replay did not end " << describe();
      }
      if (testing::Test::HasFatalFailure()) return;
      if (v % 4 == 3) {
        // A fresh engine now and then, so states the variants build up do not pile up for ever.
        thread = nullptr;
        reset();
        use_fake();
        console_event_observer_set(observe);
        out = page_alloc_rgb(kPageW, kPageH, 0);
        console().rec = record(20, 10);
      }
    }
  }
  EXPECT_EQ(unbounded, 0);
  std::printf("story text sweep: %d variants\n", variants);
}

}  // namespace
}  // namespace texttest
