// The sprite builtins as scripts call them: small programs made by the assembler run through the
// real scheduler, with the layers wired as the program wires them and the clock the test moves.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "app/wiring.h"
#include "fixtures/assembler.h"
#include "graphics/sprite_builtins.h"
#include "graphics/sprite_test_util.h"
#include "vm/dispatch.h"
#include "vm/object.h"
#include "vm/thread.h"

namespace {

using spritetest::g_now;
using spritetest::SpriteTest;

std::vector<std::string> g_probes;

int bi_probe(const vm_call& c) {
  const vm_value& v = c.value_arg(1);
  char buf[32];
  if (v.type == VM_FLOAT)
    std::snprintf(buf, sizeof buf, "%gf", static_cast<double>(v.f));
  else
    std::snprintf(buf, sizeof buf, "%d", v.type == VM_INT ? v.i : -999);
  g_probes.push_back(buf);
  vm_push_int(0);
  return 0;
}

int bi_now(const vm_call&) {
  vm_push_int(vm_time_now());
  return 0;
}

// Ends a test's watch of page_invalidate from inside the script, before the cycle's frame.
int bi_unwatch(const vm_call&) {
  page_invalidate_watch(nullptr);
  vm_push_int(0);
  return 0;
}

// One argument as the program pushes it: an int, a float ("2.5f") or a text ("'name'").
std::string push(const std::string& a) {
  if (!a.empty() && a.front() == '\'') return "push.s \"" + a.substr(1, a.size() - 2) + "\"";
  if (!a.empty() && a.back() == 'f') return "push.f " + a.substr(0, a.size() - 1);
  return "push.i " + a;
}

// The lines that call a builtin (arguments pushed last first) and probe its result.
std::string call(const std::string& name, const std::vector<std::string>& args) {
  std::string out;
  for (size_t k = args.size(); k-- > 0;) out += "  " + push(args[k]) + "\n";
  out += "  bcall " + name + " " + std::to_string(args.size()) + "\n  bcall.d probe 1\n";
  return out;
}

// BMP files: 24-bit of one colour, or 8-bit of one index with a grey ramp.
std::string bmp(int w, int h, bool is8, uint32_t value) {
  const int row = is8 ? (w + 3) / 4 * 4 : (w * 3 + 3) / 4 * 4;
  const int palette = is8 ? 1024 : 0;
  const int size = 54 + palette + row * h;
  std::string b(size_t(size), '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int k = 0; k < 4; ++k) b[size_t(at + k)] = char((v >> (8 * k)) & 255);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, uint32_t(size));
  put32(10, uint32_t(54 + palette));
  put32(14, 40);
  put32(18, uint32_t(w));
  put32(22, uint32_t(h));
  b[26] = 1;
  b[28] = char(is8 ? 8 : 24);
  if (is8) {
    put32(46, 256);
    for (int i = 0; i < 256; ++i) put32(54 + 4 * i, uint32_t(i) * 0x010101u);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t at = size_t(54 + palette + y * row + (is8 ? x : 3 * x));
      b[at] = char(value & 255);
      if (!is8) {
        b[at + 1] = char((value >> 8) & 255);
        b[at + 2] = char((value >> 16) & 255);
      }
    }
  return b;
}

class SpriteBuiltins : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    app_wire_layers();
    vm_builtin_add_extra({"probe", 0x7E57C001, VM_BUILTIN_REGULAR, "v", bi_probe});
    vm_builtin_add_extra({"now", 0x7E57C002, VM_BUILTIN_REGULAR, "", bi_now});
    vm_builtin_add_extra({"unwatch", 0x7E57C003, VM_BUILTIN_REGULAR, "", bi_unwatch});
    g_probes.clear();
    front = front_page(640, 480);
    src_base_folder_set(pictures.path().c_str());
  }

  // Starts thread `id` (the main thread by default) on the body; the program then waits for
  // ever.
  void start(const std::string& body, int32_t id = 0) {
    std::vector<uint8_t> image;
    std::string error;
    const std::string source =
        ".entry main\nmain:\n" + body + "idle:\n  push.i 100000\n  bcall.d wait 1\n  jmp idle\n";
    ASSERT_TRUE(tso_assemble(source, &image, &error)) << error << "\n" << source;
    vm_object* obj = vm_object_from_image("SPRITES", image, &error);
    ASSERT_NE(obj, nullptr) << error;
    vm_threads_destroy_all();  // the program before is done with
    vm_thread* t = vm_thread_create(id);
    vm_thread_switch(t);
    t->frames[0].ip = vm_object_position(obj, static_cast<uint32_t>(obj->entry));
  }
  // Scheduler cycles `step` ms apart for `ms` ms.
  void cycles(uint32_t ms, uint32_t step = 1) {
    for (uint32_t t = 0; t < ms; t += step) {
      g_now += step;
      ASSERT_EQ(vm_run_cycle(), 0);
    }
  }
  // Runs the body for one cycle and returns what the probes saw.
  std::vector<std::string> run(const std::string& body) {
    g_probes.clear();
    start(body);
    cycles(1);
    return g_probes;
  }
  std::string one(const std::string& name, const std::vector<std::string>& args) {
    auto seen = run(call(name, args));
    return seen.empty() ? "none" : seen.back();
  }
  static std::string h(const void* p) {
    return std::to_string(p ? static_cast<const page*>(p)->handle : 0);
  }
  static std::string hs(const sprite* s) { return std::to_string(s->handle); }
  std::vector<std::string> take_errors() {
    auto e = errors_;
    errors_.clear();
    return e;
  }
  // The list from the head (top) to the tail (bottom), as the sprites' names.
  static std::string order(const std::vector<std::pair<sprite*, const char*>>& names) {
    std::string out;
    for (sprite* s = sprite_list_head(); s; s = s->next)
      for (auto& [p, n] : names)
        if (p == s) out += n;
    return out;
  }

  page* front = nullptr;
  testing_support::TempDir pictures;
};

// Every builtin that takes a sprite refuses a handle that is not one with its own message and
// no other effect; the scale getters answer 1.0.
TEST_F(SpriteBuiltins, InvalidSpritesAreReportedWithTheirOwnMessages) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // after the sprite
    const char* message;
    const char* result;
  };
  const Case cases[] = {
      {"sprite_clip", {"0", "0", "1", "1"}, "sprite_clip: スプライトが存在しません", "0"},
      {"sprite_paste", {"0"}, "sprite_paste : スプライトが存在しません", "0"},
      {"sprite_release", {}, "sprite_release : スプライトが存在しません", "0"},
      {"sprite_page_auto_release", {}, "sprite_page_auto_release : スプライトが存在しません", "0"},
      {"sprite_move", {"1", "2"}, "sprite_move : スプライトが存在しません", "0"},
      {"sprite_move_wait", {}, "sprite_move_wait : スプライトが存在しません", "0"},
      {"sprite_animate_wait", {}, "sprite_animate_wait : スプライトが存在しません", "0"},
      {"sprite_alfa_wait", {}, "sprite_alfa_wait : スプライトが存在しません", "0"},
      {"sprite_animate_define",
       {"0", "10"},
       "sprite_animate_define : スプライトが存在しません",
       "0"},
      {"sprite_animate_add", {"0", "10"}, "sprite_animate_add : スプライトが存在しません", "0"},
      {"bi_sprite_animate_define_sync",
       {"0", "10"},
       "sprite_animate_define : スプライトが存在しません",
       "0"},
      {"sprite_alfa_define", {"0", "10"}, "sprite_alfa_define : スプライトが存在しません", "0"},
      {"bi_sprite_alfa_define_sync",
       {"0", "10"},
       "sprite_alfa_define : スプライトが存在しません",
       "0"},
      {"sprite_alfa_set", {"9"}, "sprite_alfa_set : スプライトが存在しません", "0"},
      {"sprite_tl_set", {"9"}, "sprite_tl_set : スプライトが存在しません", "0"},
      {"sprite_priority_low",
       {},
       "sprite_priority_low : 第１パラメータのスプライトが存在しません",
       "0"},
      {"sprite_priority_high",
       {},
       "sprite_priority_high : 第１パラメータのスプライトが存在しません",
       "0"},
      {"sprite_priority_low_single",
       {},
       "sprite_priority_low_single : 第１パラメータのスプライトが存在しません",
       "0"},
      {"sprite_priority_high_single",
       {},
       "sprite_priority_high_single : 第１パラメータのスプライトが存在しません",
       "0"},
      {"sprite_get_pos_x", {}, "sprite_get_pos_x : スプライトが存在しません", "0"},
      {"sprite_get_pos_y", {}, "sprite_get_pos_y : スプライトが存在しません", "0"},
      {"sprite_is_move", {}, "is_sprite_move : スプライトが存在しません", "0"},
      {"sprite_rotate", {"1.5f"}, "sprite_rotate : スプライトが存在しません", "0"},
      {"sprite_xmodify_define",
       {"2f", "10"},
       "sprite_xmodify_define : スプライトが存在しません",
       "0"},
      {"sprite_xmodify_set", {"2f"}, "sprite_xmodify_set : スプライトが存在しません", "0"},
      {"sprite_ymodify_define",
       {"2f", "10"},
       "sprite_ymodify_define : スプライトが存在しません",
       "0"},
      {"sprite_ymodify_set", {"2f"}, "sprite_ymodify_set : スプライトが存在しません", "0"},
      {"sprite_xmodify_get%", {}, "ps_sprite_xmodify_get%: スプライトが存在しません", "1f"},
      {"sprite_ymodify_get%", {}, "ps_sprite_ymodify_get%: スプライトが存在しません", "1f"},
      {"sprite_get_page", {}, "ps_sprite_get_page: スプライトが存在しません", "0"},
      {"sprite_set_smooth_animation",
       {},
       "ps_sprite_set_smooth_animation: スプライトが存在しません",
       "0"},
      {"sprite_len_x", {}, "sprite_len_x : スプライトが存在しません", "0"},
      {"sprite_len_y", {}, "sprite_len_y : スプライトが存在しません", "0"},
      {"sprite_push", {}, "sprite_push: スプライトが存在しません", "0"},
      {"sprite_pop", {}, "sprite_pop: スプライトが存在しません", "0"},
  };
  // A page's handle is no sprite's.
  page* p = solid(8, 8, 0x123456);
  sprite* other = show(p, front, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {h(p)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(one(c.name, args), c.result);
    EXPECT_EQ(take_errors(), std::vector<std::string>{c.message});
    engine_test_reset();
    SetUp();
    p = solid(8, 8, 0x123456);
    other = show(p, front, 0, 0);
  }
  EXPECT_EQ(sprite_count(), 1);
  EXPECT_EQ(other->x, 0);
  // The second argument of a restack, and the destination of a paste.
  EXPECT_EQ(one("sprite_priority_high", {hs(other), "77777"}), "0");
  EXPECT_EQ(take_errors(), std::vector<std::string>{
                               "sprite_priority_high : 第２パラメータのスプライトが存在しません"});
  EXPECT_EQ(one("sprite_paste", {hs(other), "77777"}), "0");
  EXPECT_EQ(take_errors(), std::vector<std::string>{"sprite_paste : 出力先ページが存在しません"});
  EXPECT_EQ(one("invalidate_rect", {"77777"}), "0");
  EXPECT_EQ(take_errors(), std::vector<std::string>{"invalidate_rect : ページが存在しません"});
  // sprite_is_exist never reports.
  EXPECT_EQ(one("sprite_is_exist", {"0"}), "0");
  EXPECT_EQ(one("sprite_is_exist", {hs(other)}), "1");
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(SpriteBuiltins, CreationFormsAndTheirReports) {
  page* p = solid(40, 30, 0xFF0000);
  page* off = solid(100, 100, 0);
  struct Case {
    std::vector<std::string> args;  // after the page
    std::vector<std::string> errors;
    page_rect rect;
    page* dest;
  };
  const char* count =
      "sprite_create : パラメータは１個か５個か６個(_no, _x, _y, _xl, _y, _topage)のどれかにして下さい";
  const char* size = "sprite_create : 大きさが０以下のスプライトは作成できません";
  const Case cases[] = {
      {{}, {}, {0, 0, 40, 30}, front},
      {{"1", "2", "3", "4"}, {}, {1, 2, 3, 4}, front},
      {{"1", "2", "3", "4", h(off)}, {}, {1, 2, 3, 4}, off},
      {{"0", "0", "0", "50"}, {size}, {0, 0, 1, 50}, front},
      {{"0", "0", "-3", "0"}, {size}, {0, 0, 1, 1}, front},
      {{"5", "6"}, {count}, {0, 0, 40, 30}, front},                     // read as one argument
      {{"1", "2", "3", "4", h(off), "9"}, {count}, {1, 2, 3, 4}, off},  // as six
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {h(p)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.size());
    const int handle = std::stoi(one("sprite_create", args));
    EXPECT_EQ(take_errors(), c.errors);
    sprite* s = sprite_from_handle(handle);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->source, p);
    EXPECT_EQ(s->dest, c.dest);
    EXPECT_EQ(s->src_x, c.rect.x);
    EXPECT_EQ(s->src_y, c.rect.y);
    EXPECT_EQ(s->width, c.rect.width);
    EXPECT_EQ(s->height, c.rect.height);
    EXPECT_EQ(s->x, SPRITE_PARKED);
    EXPECT_EQ(s->transform, 0);
  }
  // Bad pages stop the creation.
  const int before = sprite_count();
  EXPECT_EQ(one("sprite_create", {"55555"}), "0");
  EXPECT_EQ(take_errors(), std::vector<std::string>{"sprite_create : ページが存在しません"});
  EXPECT_EQ(one("sprite_create", {h(p), "0", "0", "1", "1", "55555"}), "0");
  EXPECT_EQ(take_errors(), std::vector<std::string>{"sprite_create : 転送先ページが存在しません"});
  EXPECT_EQ(one("bi_sprite_create_transform", {"55555"}), "0");
  EXPECT_EQ(sprite_count(), before);
  take_errors();
  sprite* t = sprite_from_handle(std::stoi(one("bi_sprite_create_transform", {h(p)})));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->transform, 1);
}

TEST_F(SpriteBuiltins, ImmediateMovesChainAndPositionsAreReadAhead) {
  sprite* s = show(solid(10, 10, 0xFFFFFF), front, 0, 0);
  sprite* never = show(solid(10, 10, 0xFFFFFF), front, 30, 30);
  const std::string S = hs(s);
  auto seen = run(call("sprite_get_pos_x", {hs(never)}) + call("sprite_move", {S, "10", "20"}) +
                  call("sprite_get_pos_x", {S}) + call("sprite_get_pos_y", {S}) +
                  call("sprite_move", {S, "20", "0"}) + call("sprite_is_move", {S}));
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "0", "10", "20", "0", "1"}));
  cycles(20);
  EXPECT_EQ(s->x, 20);  // the second immediate move started from the first one's target
  EXPECT_EQ(s->y, 0);
  // A timed move started while an immediate one is pending starts from its target; the easing
  // bits are kept apart from the duration.
  g_probes.clear();
  start(call("sprite_move", {S, "100", "0"}) +
        call("sprite_move", {S, "200", "0", std::to_string(0x40000000 | 500)}));
  cycles(1);
  EXPECT_EQ(s->move_from_x, 100);
  EXPECT_EQ(s->move_dx, 100);
  EXPECT_EQ(s->move_time, 500);
  EXPECT_EQ(s->move_easing, 0x40000000u);
  cycles(250);
  // Slow start: well under half way at half time.
  EXPECT_GT(s->x, 100);
  EXPECT_LT(s->x, 150);
  cycles(300);
  EXPECT_EQ(s->x, 200);
}

// The waits end with the motion they watch, on the scheduler's clock, and at once while the
// sprite lock is in force.
TEST_F(SpriteBuiltins, WaitsEndWithTheMoveTheAnimationAndTheFade) {
  page* strip = solid(40, 10, 0x00FF00);  // four frames of 10 x 10
  sprite* s = sprite_new(strip, 0, 0, 10, 10, front);
  const std::string S = hs(s);
  struct Case {
    const char* what;
    std::string setup;
    const char* wait;
    int low, high;  // when the wait ends, in ms after the start
  };
  const Case cases[] = {
      {"move", call("sprite_move", {S, "100", "100", "300"}), "sprite_move_wait", 300, 325},
      // Three 100 ms frames without a final one: the wait ends when the table first wraps.
      {"animation", call("sprite_animate_define", {S, "0", "100", "1", "100", "2", "100"}),
       "sprite_animate_wait", 300, 325},
      {"fade", call("sprite_alfa_set", {S, "128", "1000"}), "sprite_alfa_wait", 1000, 1025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_probes.clear();
    start(call("now", {}) + c.setup + call(c.wait, {S}) + call("now", {}));
    cycles(1200, 5);
    ASSERT_EQ(g_probes.size(), 4u);
    const int took = std::stoi(g_probes[3]) - std::stoi(g_probes[0]);
    EXPECT_GE(took, c.low);
    EXPECT_LE(took, c.high);
    EXPECT_EQ(g_probes[2], "0");
  }
  EXPECT_EQ(s->level, 128);
  EXPECT_EQ(s->anim_state, 2);  // still running, wrapped
  // Under the lock the main thread's wait ends at once.
  g_probes.clear();
  start(call("bi_sprite_lock", {}) + call("sprite_move", {S, "0", "0", "5000"}) +
        call("sprite_move_wait", {S}) + call("sprite_is_move", {S}) + call("bi_sprite_unlock", {}) +
        call("bi_sprite_unlock", {}));
  cycles(1);
  EXPECT_EQ(g_probes, (std::vector<std::string>{"0", "0", "0", "1", "0", "0"}));
  EXPECT_EQ(sprite_lock_count(), -1);  // no lower limit: still in force
}

TEST_F(SpriteBuiltins, FrameTablesHoldSixtyThreePairsAndAFinalFrame) {
  sprite* s = sprite_new(solid(80, 10, 0), 0, 0, 10, 10, front);
  auto pairs = [&](int n, bool final) {
    std::vector<std::string> a = {hs(s)};
    for (int i = 0; i < n; ++i) {
      a.push_back(std::to_string(i % 8));
      a.push_back("20");
    }
    if (final) a.push_back("7");
    return a;
  };
  EXPECT_EQ(one("sprite_animate_define", pairs(63, true)), "0");
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(s->anim_count, 64);
  EXPECT_EQ(s->anim_state, 1);
  EXPECT_EQ(s->anim[63].frame, 7);
  EXPECT_EQ(s->anim[63].ms, -1);
  // The stop form keeps the frame shown.
  one("sprite_animate_define", {hs(s)});
  EXPECT_EQ(s->anim_state, 0);
  EXPECT_EQ(s->anim_count, 0);
  EXPECT_EQ(one("sprite_animate_define", pairs(64, false)), "0");
  EXPECT_EQ(take_errors(),
            std::vector<std::string>{"sprite_animate_define : アニメデータが多すぎです！"});
  EXPECT_EQ(s->anim_state, 0);
  EXPECT_EQ(s->anim_count, 0);
  // Adding: a running table gains entries, past the limit the call is refused.
  one("sprite_animate_define", pairs(60, false));
  one("sprite_animate_add", {hs(s), "1", "20", "2", "20", "5"});
  EXPECT_EQ(s->anim_count, 63);
  EXPECT_EQ(s->anim[62].ms, -1);
  one("sprite_animate_add", {hs(s), "1", "20"});
  EXPECT_EQ(take_errors(),
            std::vector<std::string>{"sprite_animate_add : アニメデータが多すぎです！"});
  EXPECT_EQ(s->anim_count, 63);
  // Adding to an empty table starts it; the sync variant starts on the clock's phase.
  one("sprite_animate_define", {hs(s)});
  one("sprite_animate_add", {hs(s), "3", "40"});
  EXPECT_EQ(s->anim_state, 1);
  EXPECT_EQ(s->anim_count, 1);
  one("bi_sprite_animate_define_sync", {hs(s), "0", "30", "1", "70"});
  EXPECT_EQ(s->anim_start % 100, 0);
  EXPECT_LE(vm_time_now() - s->anim_start, 99);
  // Transparency: 31 keyframes fit with the closing entry, 32 do not.
  std::vector<std::string> levels = {hs(s)};
  for (int i = 0; i < 31; ++i) levels.insert(levels.end(), {std::to_string(i), "10"});
  one("sprite_alfa_define", levels);
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(s->alfa_count, 31);
  EXPECT_EQ(s->alfa[31].level, 30);
  EXPECT_EQ(s->alfa[31].ms, -1);
  levels.insert(levels.end(), {"99", "10"});
  one("sprite_alfa_define", levels);
  EXPECT_EQ(take_errors(),
            std::vector<std::string>{"sprite_alfa_define : アニメデータが多すぎです！"});
}

// The four restacking builtins, with and without a reference; b1..b3 form one group.
TEST_F(SpriteBuiltins, PriorityBuiltinsRestackAroundGroups) {
  struct Case {
    const char* name;
    bool with_ref;
    const char* order;  // head (top) to tail after the call
    bool joins;         // a takes the group of the reference
  };
  const Case cases[] = {
      {"sprite_priority_low", false, "xb1b2b3ya", false},
      {"sprite_priority_high", false, "axb1b2b3y", false},
      {"sprite_priority_low_single", false, "xb1b2b3ya", false},
      {"sprite_priority_high_single", false, "axb1b2b3y", false},
      {"sprite_priority_low", true, "xb1b2b3ay", true},
      {"sprite_priority_high", true, "xab1b2b3y", true},
      {"sprite_priority_low_single", true, "xb1b2ab3y", true},
      {"sprite_priority_high_single", true, "xb1ab2b3y", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.with_ref ? " with ref" : ""));
    engine_test_reset();
    SetUp();
    page* p = solid(4, 4, 0);
    // Made oldest first: y at the tail, then b3, b2, b1, x, and a at the head... then a moved.
    sprite* y = sprite_new(p, 0, 0, 4, 4, front);
    sprite* b3 = sprite_new(p, 0, 0, 4, 4, front);
    sprite* b2 = sprite_new(p, 0, 0, 4, 4, front);
    sprite* b1 = sprite_new(p, 0, 0, 4, 4, front);
    sprite* x = sprite_new(p, 0, 0, 4, 4, front);
    sprite* a = sprite_new(p, 0, 0, 4, 4, front);
    b1->group = b2->group = b3->group = b1;
    const std::vector<std::pair<sprite*, const char*>> names = {{a, "a"},   {x, "x"},   {b1, "b1"},
                                                                {b2, "b2"}, {b3, "b3"}, {y, "y"}};
    ASSERT_EQ(order(names), "axb1b2b3y");
    std::vector<std::string> args = {hs(a)};
    if (c.with_ref) args.push_back(hs(b2));
    EXPECT_EQ(one(c.name, args), "0");
    EXPECT_EQ(order(names), c.order);
    EXPECT_EQ(a->group, c.joins ? b1 : a);
    EXPECT_EQ(sprite_count(), 6);
    EXPECT_EQ(sprite_list_tail()->next, nullptr);
    EXPECT_EQ(sprite_list_head()->prev, nullptr);
  }
}

TEST_F(SpriteBuiltins, PasteDrawsOnceAndClipsAtThePageEdges) {
  page* red = solid(10, 10, 0xFF0000);
  sprite* s = sprite_new(red, 0, 0, 10, 10, front);
  struct Case {
    int x, y;
    std::vector<std::pair<int, int>> red_at, black_at;
  };
  const Case cases[] = {
      {-5, -5, {{0, 0}, {4, 4}}, {{5, 5}, {5, 0}}},
      {15, 16, {{15, 16}, {19, 19}}, {{14, 16}, {15, 15}}},
      {25, 0, {}, {{19, 0}}},  // wholly off: nothing
      {INT32_MIN, INT32_MIN, {}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    page* target = solid(20, 20, 0);
    EXPECT_EQ(one("sprite_paste", {hs(s), h(target), std::to_string(c.x), std::to_string(c.y)}),
              "0");
    for (auto [x, y] : c.red_at) EXPECT_EQ(get(target, x, y), 0xFF0000u) << x << "," << y;
    for (auto [x, y] : c.black_at) EXPECT_EQ(get(target, x, y), 0u) << x << "," << y;
  }
  // Without a position the sprite's own; a hidden sprite draws nothing.
  s->x = 2;
  s->y = 3;
  page* target = solid(20, 20, 0);
  one("sprite_paste", {hs(s), h(target)});
  EXPECT_EQ(get(target, 2, 3), 0xFF0000u);
  EXPECT_EQ(get(target, 1, 3), 0u);
  page* other = solid(20, 20, 0);
  s->hide = -1;
  one("sprite_paste", {hs(s), h(other)});
  EXPECT_EQ(get(other, 2, 3), 0u);
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(SpriteBuiltins, PictureSpritesTakeTheirCompanionAndGoWithTheirRelease) {
  pictures.write("hero.bmp", bmp(8, 6, false, 0x0000FF));
  pictures.write("hero_.bmp", bmp(8, 6, true, 40));
  pictures.write("wide.bmp", bmp(8, 6, false, 0x00FF00));
  pictures.write("wide_.bmp", bmp(9, 6, true, 40));
  pictures.write("deep.bmp", bmp(8, 6, false, 0x00FF00));
  pictures.write("deep_.bmp", bmp(8, 6, false, 0));
  sprite* s = sprite_from_handle(std::stoi(one("sprite_create_file", {"'hero'"})));
  ASSERT_NE(s, nullptr);
  page* p = s->source;
  ASSERT_NE(p->alpha, nullptr);
  EXPECT_EQ(p->width, 8);
  EXPECT_EQ(p->alpha->bits[0], 40);
  EXPECT_EQ(s->auto_release, 1);
  const int32_t ph = p->handle, ah = p->alpha->handle;
  EXPECT_EQ(one("sprite_get_page", {hs(s)}), std::to_string(ph));
  EXPECT_EQ(one("sprite_release", {hs(s)}), "0");
  EXPECT_EQ(page_is_invalid(ph), 1);
  EXPECT_EQ(page_is_invalid(ah), 1);
  // Without auto release the page stays; with it set afterwards it goes.
  page* kept = solid(4, 4, 0);
  sprite* k = sprite_new(kept, 0, 0, 4, 4, front);
  one("sprite_release", {hs(k)});
  EXPECT_EQ(page_is_invalid(kept->handle), 0);
  k = sprite_new(kept, 0, 0, 4, 4, front);
  const int32_t kh = kept->handle;
  one("sprite_page_auto_release", {hs(k)});
  one("sprite_release", {hs(k)});
  EXPECT_EQ(page_is_invalid(kh), 1);
  EXPECT_TRUE(take_errors().empty());
  // Companions that cannot serve refuse the sprite.
  const int before = sprite_count();
  EXPECT_EQ(one("sprite_create_file", {"'wide'"}), "0");
  EXPECT_EQ(take_errors(), std::vector<std::string>{
                               "sprite_create_file : ページの大きさをそろえる必要が有ります。"});
  EXPECT_EQ(one("sprite_create_file", {"'deep'"}), "0");
  EXPECT_EQ(take_errors(), std::vector<std::string>{
                               "sprite_create_file : ファイル[deep_]は8ビットでは有りません"});
  EXPECT_EQ(sprite_count(), before);
  // The transform variant gives a picture without companion an opaque alpha page.
  sprite* t = sprite_from_handle(std::stoi(one("bi_sprite_create_file_transform", {"'wide'"})));
  take_errors();
  EXPECT_EQ(t, nullptr);
  pictures.write("plain.bmp", bmp(5, 5, false, 0x808080));
  t = sprite_from_handle(std::stoi(one("bi_sprite_create_file_transform", {"'plain'"})));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->transform, 1);
  ASSERT_NE(t->source->alpha, nullptr);
  EXPECT_EQ(t->source->alpha->is_8bit, 1);
  EXPECT_EQ(t->source->alpha->bits[0], 0);
}

int g_missing_reports = 0;
testing_support::TempDir* g_pictures = nullptr;

TEST_F(SpriteBuiltins, MissingPicturesAreAskedForAgainOrStandInAsOnePixel) {
  // The report's Retry looks again: the file has arrived by the second look.
  g_missing_reports = 0;
  g_pictures = &pictures;
  vm_error_set_hook([](const char* t) {
    errors_.push_back(t);
    if (++g_missing_reports == 2) g_pictures->write("late.bmp", bmp(3, 2, false, 0xFFFFFF));
  });
  sprite* s = sprite_from_handle(std::stoi(one("sprite_create_file", {"'late'"})));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 3);
  EXPECT_EQ(take_errors(),
            std::vector<std::string>(2, "sprite_create_file : ファイル[late]が存在しません"));
  // Release mode: a 1 x 1 page, 8-bit for a companion name, without a report.
  vm_error_silent_set(2);
  ASSERT_EQ(vm_error_silent_get(), 1);
  for (auto [name, is8] : {std::pair{"'gone'", 0}, {"'gone_'", 1}}) {
    sprite* g = sprite_from_handle(std::stoi(one("sprite_create_file", {name})));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->source->width, 1);
    EXPECT_EQ(g->source->height, 1);
    EXPECT_EQ(g->source->is_8bit, is8);
  }
}

TEST_F(SpriteBuiltins, HidingStacksAndPoppingStopsAtZero) {
  page* p = solid(10, 10, 0);
  sprite* a = show(p, front, 0, 0);
  sprite* b = show(p, front, 50, 0);
  run(call("sprite_push", {}) + call("sprite_push", {hs(a)}));
  EXPECT_EQ(a->hide, -2);
  EXPECT_EQ(b->hide, -1);
  int marks = 0;
  static int* counter = nullptr;
  counter = &marks;
  page_invalidate_watch([](page*, const page_rect*) { ++*counter; });
  run(call("sprite_pop", {}) + call("sprite_pop", {hs(b)}) +
      call("sprite_push", {hs(a), hs(b)}));  // two arguments: nothing
  page_invalidate_watch(nullptr);
  EXPECT_EQ(a->hide, -1);
  EXPECT_EQ(b->hide, 0);  // kept at 0 by the second pop
  EXPECT_GE(marks, 2);    // b marked by both pops
}

TEST_F(SpriteBuiltins, TransparencyRotationAndScalesSetTheirFields) {
  sprite* s = show(solid(20, 20, 0xFF0000), front, 10, 10);
  const std::string S = hs(s);
  auto seen = run(call("sprite_alfa_set", {S, "77"}) + call("sprite_xmodify_set", {S, "2.5f"}) +
                  call("sprite_xmodify_get%", {S}) + call("sprite_ymodify_get%", {S}) +
                  call("sprite_len_x", {S}) + call("sprite_len_y", {S}));
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "0", "2.5f", "1f", "20", "20"}));
  EXPECT_EQ(s->level, 77);
  EXPECT_EQ(s->alfa_state, 0);
  EXPECT_EQ(s->transform, 1);
  // A timed scale animates to its value.
  run(call("sprite_ymodify_set", {S, "3f", "100"}));
  EXPECT_EQ(s->ys_state, 1);
  cycles(150);
  EXPECT_FLOAT_EQ(s->yscale, 3.0f);
  // A rotation of 90 degrees over 200 ms; repeating keeps turning.
  run(call("sprite_rotate", {S, "90f", "200"}));
  cycles(100);
  EXPECT_NEAR(s->angle, 45.0f, 8.0f);
  cycles(150);
  EXPECT_FLOAT_EQ(s->angle, 90.0f);
  EXPECT_EQ(s->rot_state, 0);
  run(call("sprite_rotate", {S, "100f", "100", "1"}));
  cycles(200);
  EXPECT_GT(s->angle, 100.0f);
  EXPECT_EQ(s->rot_state, 2);
  // tl_set jumps a running fade to its level and ends it.
  run(call("sprite_alfa_set", {S, "200", "1000"}) + call("sprite_tl_set", {S, "30"}));
  cycles(20);
  EXPECT_EQ(s->level, 30);
  EXPECT_EQ(s->alfa_state, 0);
  // Smooth animation: one work page of the sprite's size, made once.
  run(call("sprite_set_smooth_animation", {S}));
  page* work = s->smooth_page;
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work->width, 20);
  run(call("sprite_set_smooth_animation", {S}));
  EXPECT_EQ(s->smooth_page, work);
  EXPECT_TRUE(take_errors().empty());
}

std::vector<std::string> g_invalidated;

TEST_F(SpriteBuiltins, InvalidateRectAnnouncesTheRectangleOrTheWholePage) {
  page* p = solid(30, 20, 0);
  page_invalidate_watch([](page* q, const page_rect* r) {
    char t[64];
    std::snprintf(t, sizeof t, "%d:%d,%d,%d,%d", q->handle, r->x, r->y, r->width, r->height);
    g_invalidated.push_back(t);
  });
  struct Case {
    std::vector<std::string> args;  // after the page
    page_rect expected;
  };
  const Case cases[] = {
      {{}, {0, 0, 30, 20}},
      {{"1", "2", "3"}, {0, 0, 30, 20}},  // fewer than five arguments: the whole page
      {{"1", "2", "3", "4"}, {1, 2, 3, 4}},
      {{"-5", "0", "100", "1"}, {-5, 0, 100, 1}},  // as given: the tracker clips it
  };
  for (const Case& c : cases) {
    g_invalidated.clear();
    std::vector<std::string> args = {h(p)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(one("invalidate_rect", args), "0");
    char want[64];
    std::snprintf(want, sizeof want, "%d:%d,%d,%d,%d", p->handle, c.expected.x, c.expected.y,
                  c.expected.width, c.expected.height);
    EXPECT_EQ(g_invalidated, std::vector<std::string>{want}) << args.size();
  }
  page_invalidate_watch(nullptr);
  EXPECT_TRUE(take_errors().empty());
}

// Tables defined by the builtins run in the compositor's passes: a looping transparency table
// wraps and goes on, a scale table with a final value holds it and stops.
TEST_F(SpriteBuiltins, DefinedTablesRunThroughTheirKeyframes) {
  sprite* s = show(solid(20, 20, 0xFF0000), front, 100, 100);
  const std::string S = hs(s);
  run(call("sprite_alfa_define", {S, "0", "100", "200", "100"}) +
      call("sprite_xmodify_define", {S, "2f", "100", "4f", "100", "1.5f"}));
  EXPECT_EQ(s->transform, 1);
  struct Step {
    uint32_t after;  // ms since the last step
    int level_low, level_high, alfa_state;
    float xscale_low, xscale_high;
    int xs_state;
  };
  // The first entry holds 0 for 100 ms, the second fades to 200; the scale goes from 1 to 2,
  // then to 4, then holds 1.5.
  const Step steps[] = {
      {150, 70, 130, 1, 2.5f, 3.5f, 1},  // half way from 0 to 200, and from 2 to 4
      {100, 70, 130, 2, 1.5f, 1.5f, 0},  // wrapped: half way from 200 back to 0; scale held
      {100, 70, 130, 2, 1.5f, 1.5f, 0},  // and up again
  };
  for (const Step& st : steps) {
    cycles(st.after);
    EXPECT_GE(s->level, st.level_low) << st.after;
    EXPECT_LE(s->level, st.level_high) << st.after;
    EXPECT_EQ(s->alfa_state, st.alfa_state);
    EXPECT_GE(s->xscale, st.xscale_low);
    EXPECT_LE(s->xscale, st.xscale_high);
    EXPECT_EQ(s->xs_state, st.xs_state);
  }
  EXPECT_TRUE(take_errors().empty());
}

std::vector<std::string> g_marks;

void watch_marks() {
  g_marks.clear();
  page_invalidate_watch([](page* q, const page_rect* r) {
    char t[64];
    std::snprintf(t, sizeof t, "%d:%d,%d,%d,%d", q->handle, r->x, r->y, r->width, r->height);
    g_marks.push_back(t);
  });
}

std::string rect_text(const page* p, int x, int y, int w, int h) {
  char t[64];
  std::snprintf(t, sizeof t, "%d:%d,%d,%d,%d", p->handle, x, y, w, h);
  return t;
}

// Which builtins announce the sprite's area: the first change the call makes is on its source.
TEST_F(SpriteBuiltins, BuiltinsMarkTheShownAreaOnlyWhereTheyShould) {
  page* p = solid(30, 20, 0);
  sprite* s = sprite_new(p, 10, 0, 10, 10, front);
  s->x = s->y = 5;
  const std::string S = hs(s);
  struct Case {
    const char* what;
    std::string body;
    bool marks;  // the source rectangle of the sprite is announced
  };
  const Case cases[] = {
      {"one frame", call("sprite_animate_define", {S, "1", "50"}), true},
      {"two frames", call("sprite_animate_define", {S, "1", "50", "2", "50"}), false},
      {"level at once", call("sprite_alfa_set", {S, "9"}), true},
      {"fade", call("sprite_alfa_set", {S, "9", "100"}), false},
      {"tl_set", call("sprite_tl_set", {S, "9"}), false},
      {"push all", call("sprite_push", {}), false},
      {"push one", call("sprite_push", {S}), false},
      {"restack", call("sprite_priority_high", {S}), true},
      {"move", call("sprite_move", {S, "7", "7"}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s->hide = -1;  // nothing reaches the screen; the announcement is still made
    watch_marks();
    g_probes.clear();
    start(c.body + call("unwatch", {}));  // the compositor's own marks come later
    cycles(1);
    const std::string area = rect_text(p, s->src_x, s->src_y, 10, 10);
    const bool seen = !g_marks.empty() && g_marks.front() == area;
    EXPECT_EQ(seen, c.marks) << (g_marks.empty() ? "no marks" : g_marks.front());
    s->hide = 0;
  }
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(SpriteBuiltins, ClipTakesTheRectangleAsGivenAndReportsNonPositiveSizes) {
  page* p = solid(30, 20, 0);
  sprite* s = sprite_new(p, 0, 0, 10, 10, front);
  struct Case {
    int x, y, w, h;
    bool reported;
  };
  const Case cases[] = {{5, 6, 7, 8, false}, {1, 2, 0, 5, true}, {1, 2, 5, -3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w * 100 + c.h);
    EXPECT_EQ(one("sprite_clip", {hs(s), std::to_string(c.x), std::to_string(c.y),
                                  std::to_string(c.w), std::to_string(c.h)}),
              "0");
    EXPECT_EQ(s->src_x, c.x);
    EXPECT_EQ(s->src_y, c.y);
    EXPECT_EQ(s->width, c.w);  // kept as given, unlike creation
    EXPECT_EQ(s->height, c.h);
    EXPECT_EQ(take_errors(),
              c.reported ? std::vector<std::string>{"sprite_create : 大きさが０以下のスプライトは作成できません"}
                         : std::vector<std::string>{});
  }
  EXPECT_EQ(s->home_x, 0);  // the creation rectangle stays frame -2
}

// Frames are numbered row by row over the whole source page; -2 is the creation rectangle.
TEST_F(SpriteBuiltins, FrameNumbersWalkTheSourcePageRowByRow) {
  page* p = solid(30, 20, 0);  // three frames of 10 x 10 per row
  sprite* s = show(p, front, 0, 0);
  s->width = s->height = 10;
  s->src_x = s->home_x = 10;
  const std::string S = hs(s);
  struct Case {
    int frame, src_x, src_y;
  };
  const Case cases[] = {{0, 0, 0}, {2, 20, 0}, {4, 10, 10}, {-2, 10, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    run(call("sprite_animate_define", {S, "1", "10", std::to_string(c.frame)}));
    cycles(30);
    EXPECT_EQ(s->src_x, c.src_x);
    EXPECT_EQ(s->src_y, c.src_y);
    EXPECT_EQ(s->anim_state, 0);  // the final frame is held
  }
}

TEST_F(SpriteBuiltins, SyncVariantsRunOnTheClocksPhase) {
  sprite* s = show(solid(80, 10, 0), front, 0, 0);
  s->width = 10;
  // The lock keeps the compositor from moving the start on before it is looked at.
  sprite_lock_set(1);
  // No count check of its own: 64 pairs fill the table.
  std::vector<std::string> a = {hs(s)};
  for (int i = 0; i < 64; ++i) a.insert(a.end(), {std::to_string(i % 8), "3"});
  EXPECT_EQ(one("bi_sprite_animate_define_sync", a), "0");
  EXPECT_TRUE(take_errors().empty());
  EXPECT_EQ(s->anim_count, 64);
  EXPECT_EQ(s->anim_state, 1);
  EXPECT_EQ(s->anim_start % 192, 0);
  // Transparency: the period is the sum of the pairs' times; a final level adds nothing.
  struct Case {
    std::vector<std::string> args;
    int period;
  };
  const Case cases[] = {
      {{"0", "70", "255", "60", "9"}, 130},
      {{"0", "0"}, 1},  // a zero period counts as 1
  };
  for (const Case& c : cases) {
    a = {hs(s)};
    a.insert(a.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(one("bi_sprite_alfa_define_sync", a), "0");
    EXPECT_EQ(s->alfa_start, c.period * (vm_time_now() / c.period)) << c.period;
    EXPECT_EQ(s->alfa_state, 1);
  }
  sprite_lock_set(0);
}

TEST_F(SpriteBuiltins, RotationAndScalesWithoutDurationApplyAtOnce) {
  sprite* s = show(solid(10, 10, 0), front, 100, 100);
  const std::string S = hs(s);
  struct Case {
    const char* what;
    std::vector<std::string> call;
    bool stale;  // the transformed image must be rebuilt
  };
  sprite_lock_set(1);  // no compositor pass rebuilds the image before it is looked at
  const Case cases[] = {
      {"rotate", {"sprite_rotate", S, "30f"}, true},
      {"same angle", {"sprite_rotate", S, "30f", "0"}, false},
      {"x scale", {"sprite_xmodify_set", S, "2f"}, true},
      {"same x scale", {"sprite_xmodify_set", S, "2f", "0"}, false},
      {"y scale", {"sprite_ymodify_set", S, "0.5f"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s->xf_stamp = 1234;
    s->transform = 0;
    one(c.call[0], std::vector<std::string>(c.call.begin() + 1, c.call.end()));
    EXPECT_EQ(s->transform, 1);
    EXPECT_EQ(s->xf_stamp == 0, c.stale);
  }
  EXPECT_FLOAT_EQ(s->angle, 30.0f);
  EXPECT_FLOAT_EQ(s->rot_from, 30.0f);
  EXPECT_EQ(s->rot_state, 0);
  EXPECT_FLOAT_EQ(s->xscale, 2.0f);
  EXPECT_FLOAT_EQ(s->yscale, 0.5f);
  EXPECT_EQ(s->xs_state, 0);
  // A timed turn with a repeat of 0 ends at its angle; the scale table's word keeps its bits.
  one("sprite_rotate", {S, "60f", "100", "0"});
  EXPECT_EQ(s->rot_state, 1);
  EXPECT_EQ(s->rot_time, 100);
  const std::string word = std::to_string(0x40000000 | 300);
  one("sprite_xmodify_define", {S, "3f", word, "1f", "100", "2f"});
  EXPECT_EQ(s->xs_count, 3);
  EXPECT_EQ(s->xs_keys[0].word, 0x40000000 | 300);
  EXPECT_EQ(s->xs_keys[2].word, -1);
  EXPECT_FLOAT_EQ(s->xs_keys[3].scale, 2.0f);  // the closing entry
  EXPECT_EQ(s->xs_keys[3].word, -1);
  EXPECT_FLOAT_EQ(s->xs_from, 2.0f);
  sprite_lock_set(0);
  EXPECT_TRUE(take_errors().empty());
}

// A transformed sprite is pasted as its rotated square, centred on the given position.
TEST_F(SpriteBuiltins, PasteOfATransformedSpriteCentresItsSquare) {
  page* red = solid(10, 10, 0xFF0000);
  sprite* s = sprite_from_handle(std::stoi(one("bi_sprite_create_transform", {h(red)})));
  ASSERT_NE(s, nullptr);
  // At (100, 100) a 10 x 10 sprite at scale 1 turns in a 100 x 100 square; the paste itself
  // lands the move and rebuilds the image.
  const std::string move = call("sprite_move", {hs(s), "100", "100"});
  struct Case {
    std::vector<std::string> at;
    int left;  // where the square lands on both axes
  };
  const Case cases[] = {{{"60", "60"}, 10}, {{}, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    page* target = solid(200, 200, 0);
    std::vector<std::string> args = {hs(s), h(target)};
    args.insert(args.end(), c.at.begin(), c.at.end());
    EXPECT_EQ(run(move + call("sprite_paste", args)), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(s->xf_width, 100);
    EXPECT_EQ(get(target, c.left, c.left), 0xFF0000u);
    EXPECT_EQ(get(target, c.left + 99, c.left + 99), 0xFF0000u);
    EXPECT_EQ(get(target, c.left - 1, c.left), 0u);
    EXPECT_EQ(get(target, c.left + 100, c.left + 100), 0u);
  }
  // A level of 255 draws nothing.
  s->level = 255;
  page* target = solid(200, 200, 0);
  one("sprite_paste", {hs(s), h(target), "60", "60"});
  EXPECT_EQ(get(target, 60, 60), 0u);
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(SpriteBuiltins, ReleaseKeepsAPermanentSpriteAndItsPage) {
  page* p = solid(4, 4, 0);
  sprite* s = sprite_new(p, 0, 0, 4, 4, front);
  s->auto_release = 1;
  s->permanent = 1;
  const int32_t ph = p->handle;
  EXPECT_EQ(one("sprite_release", {hs(s)}), "0");
  EXPECT_EQ(sprite_is_invalid(s->handle), 0);
  EXPECT_EQ(page_is_invalid(ph), 0);
  EXPECT_TRUE(take_errors().empty());
}

TEST_F(SpriteBuiltins, PictureSpritesTakeTheCreationForms) {
  pictures.write("hero.bmp", bmp(8, 6, false, 0x0000FF));
  page* off = solid(50, 50, 0);
  // A bad destination stops the creation and leaves no page behind (beyond the picture cache's
  // own copy, made by the first load).
  const std::vector<std::string> bad = {"'hero'", "0", "0", "2", "2", "55555"};
  EXPECT_EQ(one("sprite_create_file", bad), "0");
  const int pages = page_count();
  EXPECT_EQ(one("sprite_create_file", bad), "0");
  EXPECT_EQ(take_errors(),
            std::vector<std::string>(2, "sprite_create : 転送先ページが存在しません"));
  EXPECT_EQ(page_count(), pages);
  struct Case {
    std::vector<std::string> args;  // after the name
    bool reported;
    page_rect rect;
    page* dest;
  };
  const Case cases[] = {
      {{"1", "2", "3", "4", h(off)}, false, {1, 2, 3, 4}, off},
      {{"1", "2"}, true, {0, 0, 8, 6}, front},
      {{"0", "0", "0", "0"}, false, {0, 0, 0, 0}, front},  // no size check for pictures
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"'hero'"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.size());
    sprite* s = sprite_from_handle(std::stoi(one("sprite_create_file", args)));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(take_errors(),
              c.reported ? std::vector<std::string>{"sprite_create_file : パラメータは１個か５個か６個(_file, _x, _y, _xl, _yl, _topage)のどれかにして下さい"}
                         : std::vector<std::string>{});
    EXPECT_EQ(s->dest, c.dest);
    EXPECT_EQ(s->src_x, c.rect.x);
    EXPECT_EQ(s->src_y, c.rect.y);
    EXPECT_EQ(s->width, c.rect.width);
    EXPECT_EQ(s->height, c.rect.height);
    EXPECT_EQ(s->auto_release, 1);
  }
}

// Positions are plain 32-bit sums: far targets wrap as the script's own arithmetic does.
TEST_F(SpriteBuiltins, FarMovesKeepTheirTargets) {
  sprite* s = sprite_new(solid(4, 4, 0), 0, 0, 4, 4, front);  // parked at 100000
  const std::string S = hs(s);
  auto seen = run(call("sprite_move", {S, "-2147483648", "2147483647"}) +
                  call("sprite_get_pos_x", {S}) + call("sprite_get_pos_y", {S}) +
                  call("sprite_move", {S, "2147483647", "-2147483648"}) +
                  call("sprite_get_pos_x", {S}) + call("sprite_get_pos_y", {S}));
  EXPECT_EQ(seen, (std::vector<std::string>{"0", "-2147483648", "2147483647", "0", "2147483647",
                                            "-2147483648"}));
}

// While it waits a wait keeps the frame's deadline one millisecond ahead and holds its result
// back; done, it clears the deadline. Only the main thread is let go by the sprite lock.
TEST_F(SpriteBuiltins, WaitsHoldTheirThreadWithADeadlineAndOnlyTheMainOneIsFreedByTheLock) {
  sprite* s = show(solid(10, 10, 0), front, 0, 0);
  const std::string S = hs(s);
  struct Case {
    int32_t thread;
    bool locked;
    bool ends_at_once;
  };
  const Case cases[] = {{0, false, false}, {1, false, false}, {0, true, true}, {1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.thread * 10 + c.locked);
    g_probes.clear();
    sprite_lock_set(0);
    start((c.locked ? call("bi_sprite_lock", {}) : "") + call("sprite_move", {S, "50", "0", "100"}) +
              call("sprite_move_wait", {S}) + call("now", {}),
          c.thread);
    cycles(20);
    vm_thread* t = vm_thread_current();
    ASSERT_NE(t, nullptr);
    const size_t before = c.locked ? 2 : 1;  // the lock's and the move's results
    if (c.ends_at_once) {
      EXPECT_EQ(g_probes.size(), before + 2);
      EXPECT_EQ(g_probes[before], "0");
      continue;
    }
    ASSERT_EQ(g_probes.size(), before);
    EXPECT_EQ(t->frames[t->depth].wait_deadline, vm_deadline_at(vm_time_now() + 1));
    sprite_lock_set(0);  // the move only runs while frames are composed
    cycles(200);
    ASSERT_EQ(g_probes.size(), before + 2);
    EXPECT_EQ(g_probes[before], "0");
    EXPECT_EQ(s->x, 50);
    s->x = 0;
  }
  sprite_lock_set(0);
}

}  // namespace
