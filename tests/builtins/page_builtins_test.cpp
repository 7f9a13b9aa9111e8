// The page builtins through the dispatcher: defaults and short calls, the messages of invalid
// pages and refused depths, clipping, the arithmetic of the tone and copy builtins, pictures
// with their alpha companions, and the front page.
#include <cstring>
#include <functional>

#include "builtins/script_fixture.h"
#include "fixtures/kvt_encode.h"
#include "graphics/gfx_test_util.h"
#include "graphics/page.h"
#include "graphics/pic_cache.h"
#include "graphics/presentation.h"
#include "graphics/sprite.h"
#include "platform/env.h"
#include "platform/random.h"
#include "vm/dispatch.h"
#include "vm/error.h"

namespace bt {
namespace {

using gfxtest::FolderSource;
using gfxtest::px;

// The table the "test_table" builtin hands to the script as an int array.
std::vector<int32_t> g_table;

// Builds a new one-dimensional int array from g_table at each call and pushes it as the result.
// The array is exactly as long as g_table, so a test picks both the contents and the length by
// filling g_table before it calls with_table.
int bi_test_table(const vm_call&) {
  vm_array* a = vm_array_new(VM_INT_ARRAY, 1, 1, static_cast<int32_t>(g_table.size()));
  for (size_t i = 0; i < g_table.size(); ++i) a->elems[i].i = g_table[i];
  vm_value v{};
  v.type = VM_INT_ARRAY;
  v.a = a;
  vm_push(v);
  return 0;
}

// Every announced rectangle, as "handle:x,y,w,h".
std::vector<std::string> g_announced;

// Gives each test its own temporary folder as the source of picture files, a log of announced
// rectangles that starts empty, and the test_table builtin. The helpers turn script results back
// into page pointers or feed a table to a builtin, so that the tests can compare pages directly
// with what the scripts asked for.
class PageBuiltins : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    // The folder is static state of FolderSource, so it has to be pointed at this test's directory
    // before a picture is looked up. The override table below is static because its address is
    // handed over and must stay valid after SetUp returns.
    FolderSource::dir = tmp.path();
    static const src_file_override files{FolderSource::open, FolderSource::exists,
                                         FolderSource::file_size};
    src_file_override_set(&files);
    // The name must match the one that with_table writes into its script text.
    vm_builtin_add_extra({"test_table", 0x7E57AB1E, VM_BUILTIN_REGULAR, "", bi_test_table});
    g_announced.clear();
    // The lambda captures nothing and therefore reports through the global g_announced. The text
    // starts with the handle, so a test with two pages can tell whose rectangle was announced and
    // in which order.
    page_invalidate_watch([](page* p, const page_rect* r) {
      g_announced.push_back(std::to_string(p->handle) + ":" + std::to_string(r->x) + "," +
                            std::to_string(r->y) + "," + std::to_string(r->width) + "," +
                            std::to_string(r->height));
    });
  }
  void TearDown() override {
    // The watch is removed before the base class tears down, so page changes made during teardown
    // no longer reach the log.
    page_invalidate_watch(nullptr);
    ScriptTest::TearDown();
  }

 public:
  // A call whose result is a page handle.
  page* made(const std::string& builtin, const std::vector<Arg>& args) {
    // The result text must be a decimal number, because std::stoi throws on anything else. Tests
    // that go on to use the page check the pointer for null first where creation itself is being
    // tested.
    return page_from_handle(std::stoi(result(builtin, args)));
  }
  // A call with the test table as its last argument.
  std::string with_table(const std::string& builtin, const std::vector<Arg>& args) {
    // The array is produced first and stays at the bottom of the stack. The other arguments are
    // then pushed from last to first, so the builtin sees args[0] as its first parameter and the
    // table as its last. That is why the argument count is one more than args.size().
    std::string body = "bcall test_table 0\n";
    for (size_t k = args.size(); k-- > 0;) body += push(args[k]) + "\n";
    body += "bcall " + builtin + " " + std::to_string(args.size() + 1) + "\nbcall.d probe 1\n";
    std::vector<std::string> got = run(body);
    // A script that records nothing gives a text no builtin result matches, so the comparison in
    // the test fails instead of indexing an empty vector.
    return got.empty() ? "<none>" : got[0];
  }
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    tmp.write(name, std::string(bytes.begin(), bytes.end()));
  }
  testing_support::TempDir tmp;
};

// Channels are given in the order the page stores them: blue, green, red. The 0 passed to
// page_new_rgb makes a page that is not kept, in contrast to the 1 used in the release test.
page* solid(int w, int h, uint8_t b, uint8_t g, uint8_t r) {
  page* p = page_new_rgb(w, h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      px(p, x, y)[0] = b;
      px(p, x, y)[1] = g;
      px(p, x, y)[2] = r;
    }
  return p;
}

// The text lists the bytes in stored order, so it reads blue, green, red: a page from solid(1, 1,
// 200, 100, 0) gives "200,100,0".
std::string rgb_at(page* p, int x, int y) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d,%d,%d", px(p, x, y)[0], px(p, x, y)[1], px(p, x, y)[2]);
  return buf;
}

// ---- Creation ----

TEST_F(PageBuiltins, CreateTakesItsDefaultsAndRaisesSizesBelowOne) {
  // Only the 0 in the third place gives an 8-bit page in these rows; 7 and a missing argument both
  // give 24 bits. Sizes below 1 are raised to 1 and reported, and a call with both sizes wrong
  // still makes a single message.
  struct Case {
    std::vector<Arg> args;
    int w, h, is8;
    bool message;
  } cases[] = {
      {{20, 10}, 20, 10, 0, false},
      {{20, 10, 0}, 20, 10, 1, false},
      {{20, 10, 7}, 20, 10, 0, false},
      {{0, 5}, 1, 5, 0, true},
      {{1, 1}, 1, 1, 0, false},
      {{-3, -4, 0}, 1, 1, 1, true},
      {{6}, 6, 1, 0, true},  // a short call: h reads as 0
  };
  for (const auto& c : cases) {
    page* p = made("page_create", c.args);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, c.w);
    EXPECT_EQ(p->height, c.h);
    EXPECT_EQ(p->is_8bit, c.is8);
    EXPECT_EQ(p->keep, 0);
    EXPECT_EQ(p->alpha, nullptr);
    if (c.is8) {
      EXPECT_EQ(p->palette[200].green, 200);  // the grey ramp
    }
    std::vector<std::string> want;
    if (c.message) want.push_back("page_create : 大きさが０以下のページは作成できません");
    // errors() hands over the messages gathered since its last call and empties the list, so each
    // row sees only its own. An empty expectation therefore also proves that a valid size stays
    // quiet.
    EXPECT_EQ(errors(), want) << c.w << "x" << c.h;
  }
  page* a = made("page_create_withalfa", {4, 3});
  ASSERT_NE(a->alpha, nullptr);
  EXPECT_EQ(a->owns_alpha, 1);
  EXPECT_EQ(a->alpha->is_8bit, 1);
  EXPECT_EQ(a->alpha->width, 4);
  EXPECT_EQ(a->alpha->height, 3);
  // A new alpha page is filled with 0, which the copying builtins treat as opaque, so a fresh page
  // with alpha copies like one without.
  EXPECT_EQ(px(a->alpha, 3, 2)[0], 0);
  made("page_create_withalfa", {0, 3});
  EXPECT_EQ(errors(), std::vector<std::string>{
                          "page_create_withalfa : 大きさが０以下のページは作成できません"});
}

TEST_F(PageBuiltins, ReleaseFreesTheOwnedAlphaPageAndWaitsForSprites) {
  page* p = made("page_create_withalfa", {4, 4});
  // Both handles are taken while the page is alive. After the release p and p->alpha may no longer
  // be read, and the handles are the way to ask whether the pages still exist.
  int32_t alpha = p->alpha->handle, h = p->handle;
  page* dest = page_new_rgb(8, 8, 0);
  // The sprite holds a reference to p, which makes the first release fail and leave the page as it
  // was. Once the sprite is destroyed the same call succeeds and takes the owned alpha page with
  // it.
  sprite* s = sprite_new(p, 0, 0, 4, 4, dest);
  EXPECT_EQ(result("page_release", {h}), "0");
  EXPECT_EQ(errors(), std::vector<std::string>{"page_release : "
                                               "指定されたページはスプライトに参照されています\n"
                                               "先にスプライトを解放してください"});
  EXPECT_FALSE(page_is_invalid(h));
  sprite_destroy(s);
  EXPECT_EQ(result("page_release", {h}), "0");
  EXPECT_TRUE(page_is_invalid(h));
  EXPECT_TRUE(page_is_invalid(alpha));
  // A kept page stays; a second release of a freed handle is reported.
  page* kept = page_new_rgb(2, 2, 1);
  // Releasing a kept page is ignored without a message: the errors read further down contain only
  // the one for the handle that was already freed.
  result("page_release", {kept->handle});
  EXPECT_FALSE(page_is_invalid(kept->handle));
  result("page_release", {h});
  EXPECT_EQ(errors(), std::vector<std::string>{"page_release : ページが存在しません"});
  EXPECT_EQ(result("page_is_exist", {kept->handle}), "1");
  EXPECT_EQ(result("page_is_exist", {h}), "0");
  // The existence check answers 0 for a freed handle and for handle 0, and unlike page_release it
  // reports nothing.
  EXPECT_EQ(result("page_is_exist", {0}), "0");
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, AntidataChecksInOrderAndSwapsAlphaPages) {
  page* p = made("page_create_withalfa", {4, 4});
  int32_t owned = p->alpha->handle;
  page* grey = page_new_grey(4, 4, 0);
  page* small = page_new_grey(3, 4, 0);
  page* rgb = page_new_rgb(4, 4, 0);
  // Each row gets past the check that stopped the row before it: no parent page, no alpha page, an
  // alpha page of 24 bits, then an 8-bit one that is 3 wide instead of 4. The first row has both
  // handles wrong, which shows that the parent is checked first. The whole text is spelled out
  // because the prefix is not the same in all rows.
  struct Case {
    int32_t page, alpha;
    const char* message;
  } refused[] = {
      {999999, 999999, "set_antidata : 設定の親ページが存在しません"},
      {p->handle, 999999, "set_antidata : αページが存在しません"},
      {p->handle, rgb->handle, "page_set_antidata : αデータのページは８ビットで無いといけません"},
      {p->handle, small->handle, "page_set_antidata : ページの大きさをそろえる必要が有ります。"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(result("page_set_antidata", {c.page, c.alpha}), "0");
    EXPECT_EQ(errors(), std::vector<std::string>{c.message});
    // A refused call must not have detached or freed the owned alpha page on its way to the error.
    EXPECT_EQ(p->alpha->handle, owned);
  }
  // Attaching frees the owned page; the new one is not owned.
  result("page_set_antidata", {p->handle, grey->handle});
  EXPECT_TRUE(page_is_invalid(owned));
  EXPECT_EQ(p->alpha, grey);
  EXPECT_EQ(p->owns_alpha, 0);
  EXPECT_EQ(result("get_alfapage", {p->handle}), std::to_string(grey->handle));
  // 0 detaches; a not-owned page stays alive.
  result("page_set_antidata", {p->handle, 0});
  EXPECT_EQ(p->alpha, nullptr);
  EXPECT_FALSE(page_is_invalid(grey->handle));
  EXPECT_EQ(result("get_alfapage", {p->handle}), "0");
  // The owned page given again stays attached and alive.
  page* q = made("page_create_withalfa", {2, 2});
  page* qa = q->alpha;
  // Attaching normally frees the owned page first. Here old and new are the same page, so freeing
  // it would leave q pointing at a dead alpha page.
  result("page_set_antidata", {q->handle, qa->handle});
  EXPECT_EQ(q->alpha, qa);
  EXPECT_TRUE(page_alive(qa));
  // 0 on a page made with its alpha page frees that page.
  page* w = made("page_create_withalfa", {2, 2});
  const int32_t wa = w->alpha->handle;
  result("page_set_antidata", {w->handle, 0});
  EXPECT_TRUE(page_is_invalid(wa));
  EXPECT_EQ(w->alpha, nullptr);
  EXPECT_EQ(w->owns_alpha, 0);
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, AlfapageOfASpriteIsItsSourcePagesAlphaPage) {
  page* p = made("page_create_withalfa", {4, 4});
  sprite* s = sprite_new(p, 0, 0, 4, 4, page_new_rgb(8, 8, 0));
  // The builtin accepts a sprite handle as well as a page handle and goes through the sprite to
  // its source page. A handle that is neither gives 0 and a message.
  EXPECT_EQ(result("get_alfapage", {s->handle}), std::to_string(p->alpha->handle));
  EXPECT_EQ(result("get_alfapage", {12345678}), "0");
  EXPECT_EQ(errors(), std::vector<std::string>{"get_alfapage : 指定ページが存在しません"});
}

TEST_F(PageBuiltins, DrawModeAnnouncesOnlyAChange) {
  page* p = page_new_rgb(4, 2, 0);
  page* g = page_new_grey(4, 2, 0);
  // Every row starts from the mode the row before it left, so order matters. A repeated mode
  // expects 0 announcements, and -5 is stored as given, not clamped.
  struct Case {
    int mode, want;
    size_t announced;
  } cases[] = {{1, 1, 1},   {1, 1, 0},   {3, 3, 1}, {4, 4, 1}, {2, 2, 1},
               {-5, -5, 1}, {-5, -5, 0}, {0, 0, 1}, {0, 0, 0}};
  for (const auto& c : cases) {
    // The log is emptied before each call, so its size counts the announcements of that call
    // alone.
    g_announced.clear();
    result("page_drawmode", {p->handle, c.mode});
    EXPECT_EQ(p->draw_mode, c.want) << c.mode;
    EXPECT_EQ(g_announced.size(), c.announced) << c.mode;
  }
  EXPECT_EQ(g_announced, std::vector<std::string>{});
  result("page_drawmode", {g->handle, 1});
  result("page_drawmode", {5, 1});
  std::vector<std::string> want = {"page_drawmode : ８ビットページは変更できません",
                                   "page_drawmode : ページが存在しません"};
  EXPECT_EQ(errors(), want);
  // The refused call leaves the 8-bit page in the mode it was created with.
  EXPECT_EQ(g->draw_mode, 0);
}

// ---- Messages of invalid pages and refused depths ----

TEST_F(PageBuiltins, InvalidPagesAndRefusedDepthsReportTheirTextAndChangeNothing) {
  const int bad = 7777777;
  page* r = solid(4, 4, 10, 20, 30);
  page* g = page_new_grey(4, 4, 0);
  // The table has its full 256 entries here, so in the rows that pass one it cannot be the reason
  // for a refusal; only the pages can.
  g_table.assign(256, 0);
  const int R = r->handle, G = g->handle;
  // Each row holds one wrong page or depth, or several of them to show which is reported first:
  // grp_copy with both pages invalid names the source, and so does make_alfa_table. The expected
  // message is the builtin's name followed by the text. Rows with table set need the array as
  // their last argument.
  struct Case {
    const char* builtin;
    std::vector<Arg> args;
    const char* message;
    bool table = false;
  } cases[] = {
      {"page_len_x", {bad}, "ページが存在しません"},
      {"page_len_y", {bad}, "ページが存在しません"},
      {"grp_point_get", {bad, 0, 0}, "ページが存在しません"},
      {"grp_point_set", {bad, 0, 0, 0}, "ページが存在しません"},
      {"grp_boxfill", {bad, 0, 0, 1, 1, 0}, "ページが存在しません"},
      {"grp_extboxfill", {bad, 0, 0, 1, 1, 0, 0}, "ページが存在しません"},
      {"grp_sepia", {bad, 0, 0, 1, 1, 0, 0}, "ページが存在しません"},
      {"grp_mulboxfill", {bad, 0, 0, 1, 1, 0}, "ページが存在しません"},
      {"grp_mulboxfill", {G, 0, 0, 1, 1, 0}, "256色には対応していません。"},
      {"grp_overlayboxfill", {G, 0, 0, 1, 1, 0}, "256色には対応していません。"},
      {"grp_reverse", {G, 0, 0, 1, 1}, "256色には対応していません。"},
      {"pic_unpack", {bad, "x"}, "ページが存在しません"},
      {"pic_unpack", {R, "nothere"}, "ファイル[nothere]が存在しません"},
      {"grp_copy", {bad, 0, 0, 1, 1, bad}, "転送元ページが存在しません"},
      {"grp_copy", {R, 0, 0, 1, 1, bad}, "転送先ページが存在しません"},
      {"grp_copy", {R, 0, 0, 1, 1, G}, "24Bit->8Bitのコピーです"},
      {"grp_swap", {R, 0, 0, 1, 1, G}, "24Bit->8Bitのコピーです"},
      {"grp_swap", {G, 0, 0, 1, 1, R}, "8Bit->24Bitのコピーです"},
      {"grp_extcopy", {R, 0, 0, 1, 1, G}, "転送先に8ビットは指定できません"},
      {"grp_mulcopy", {R, 0, 0, 1, 1, G}, "転送元、転送先共にに8ビットしか指定できません"},
      {"grp_revmulcopy", {G, 0, 0, 1, 1, R}, "転送元、転送先共にに8ビットしか指定できません"},
      {"grp_modify_copy",
       {R, 0, 0, 1, 1, bad, 0, 0, 1, 1, 0.0f, 1.0f, 1.0f},
       "転送先ページが存在しません"},
      {"grp_modcopy", {bad, 0, 0, 1, 1, R, 0, 0, 1, 1}, "転送元ページが存在しません"},
      {"make_mosaic", {R, 0, 0, 1, 1, G, 0, 0, 2}, "8Bitには対応していません"},
      {"grp_alfa_tabled_copy",
       {R, 0, 0, 1, 1, R, 0, 0, bad},
       "αのベースページが存在しません",
       true},
      {"grp_alfa_tabled_copy",
       {R, 0, 0, 1, 1, R, 0, 0, R},
       "αのページが８ビットでは有りません",
       true},
      {"grp_alfa_tabled_copy", {R, 0, 0, 1, 1, G, 0, 0, G}, "24Bit->8Bitのコピーです", true},
      {"make_alfa_table", {R, G}, "転送元αのページが８ビットでは有りません", true},
      {"make_alfa_table", {G, R}, "転送先αのページが８ビットでは有りません", true},
      {"make_alfa_table", {bad, bad}, "転送元ページが存在しません", true},
      {"fuchidori_copy", {R, R, bad, 0, 0}, "αテーブルページが存在しません", true},
      {"fuchidori_copy", {R, R, R, 0, 0}, "αテーブルページが８ビットでは有りません", true},
      {"fuchidori_copy", {R, G, G, 0, 0}, "8bitには対応していません", true},
  };
  // The bytes of both valid pages are saved before the calls and compared after all of them, so a
  // builtin that starts drawing before it has finished its checks is caught.
  const std::vector<uint8_t> rbytes = gfxtest::bytes_of(r), gbytes = gfxtest::bytes_of(g);
  for (const auto& c : cases) {
    std::string got = c.table ? with_table(c.builtin, c.args) : result(c.builtin, c.args);
    EXPECT_EQ(got, "0") << c.builtin;
    EXPECT_EQ(errors(), std::vector<std::string>{std::string(c.builtin) + " : " + c.message})
        << c.builtin;
  }
  EXPECT_EQ(gfxtest::bytes_of(r), rbytes);
  EXPECT_EQ(gfxtest::bytes_of(g), gbytes);
  EXPECT_TRUE(g_announced.empty());
  // Tables shorter than 256 are refused after every page check.
  g_table.assign(255, 0);
  for (const auto& c : std::vector<std::pair<const char*, std::vector<Arg>>>{
           {"make_alfa_table", {G, G}},
           {"grp_alfa_tabled_copy", {R, 0, 0, 1, 1, R, 0, 0, G}},
           {"fuchidori_copy", {R, R, G, 0, 0}}}) {
    EXPECT_EQ(with_table(c.first, c.second), "0");
    EXPECT_EQ(errors(), std::vector<std::string>{std::string(c.first) + " : " +
                                                 "配列の要素が不足しています。"});
  }
  // A text where the table belongs is no table either.
  EXPECT_EQ(result("make_alfa_table", {G, G, "abc"}), "0");
  // Only the number of messages is fixed here, not the wording for an argument of the wrong type.
  EXPECT_EQ(errors().size(), 1u);
}

// ---- One page: pixels and tones ----

TEST_F(PageBuiltins, PointsReadAndWriteColoursAndIgnoreOutside) {
  page* p = solid(3, 2, 0x11, 0x22, 0x33);
  page* g = page_new_grey(3, 2, 0);
  // Palette entries are filled in the order blue, green, red, so reading a pixel with index 7
  // gives 0x445566.
  g->palette[7] = {0x44, 0x55, 0x66, 0};
  px(g, 1, 1)[0] = 7;
  // Colours handed to scripts have blue in the high byte and red in the low one: the stored bytes
  // 0x11, 0x22, 0x33 come back as 0x112233.
  EXPECT_EQ(result("grp_point_get", {p->handle, 2, 1}), std::to_string(0x112233));
  EXPECT_EQ(result("grp_point_get", {g->handle, 1, 1}), std::to_string(0x445566));
  // One step past each of the four edges of the 3 x 2 page. The answer is -1, which no colour of
  // three bytes can equal.
  for (auto xy : std::vector<std::pair<int, int>>{{3, 0}, {0, 2}, {-1, 0}, {0, -1}})
    EXPECT_EQ(result("grp_point_get", {p->handle, xy.first, xy.second}), "-1");
  result("grp_point_set", {p->handle, 1, 0, 0x00AABBCC});
  EXPECT_EQ(rgb_at(p, 1, 0), "170,187,204");
  // On an 8-bit page only the low byte of the colour is stored, as a palette index: 0x1234 becomes
  // 0x34.
  result("grp_point_set", {g->handle, 2, 0, 0x1234});
  EXPECT_EQ(px(g, 2, 0)[0], 0x34);
  EXPECT_EQ(g_announced.size(), 2u);
  result("grp_point_set", {p->handle, 3, 0, 0});
  result("grp_point_set", {p->handle, -1, 0, 0});
  // The two writes outside the page add nothing to the log and raise no message.
  EXPECT_EQ(g_announced.size(), 2u);
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, BoxFillsClipAndFollowTheirFormulas) {
  // Channels b, g, r = 100, 200, 40 against colour 0x00FF8000 (blue 255, green 128, red 0).
  const int colour = 0x00FF8000;
  // With level 99 the blue channel is (255 x 157 + 100 x 100) >> 8 = 195. Multiplying gives 129 x
  // 200 >> 8 = 100 for green. In the overlay, green is at least 128: 200 x 128 / 255 = 100, then 2
  // x (200 + 128 - 100) + 1 = 457, which leaves 201.
  struct Case {
    const char* builtin;
    std::vector<int> extra;  // after the colour
    const char* want;        // pixel (1, 1) afterwards
  } cases[] = {
      {"grp_boxfill", {}, "255,128,0"},
      // level 0: (c x 256 + p) >> 8; level 255: unchanged; level 99: b = 100.
      {"grp_extboxfill", {0}, "255,128,0"},
      {"grp_extboxfill", {255}, "100,200,40"},
      {"grp_extboxfill", {99}, "195,156,15"},
      {"grp_extboxfill", {-50}, "255,128,0"},
      // ((c + 1) p) >> 8
      {"grp_mulboxfill", {}, "100,100,0"},
      // p < 128: 2pc / 255; else (2 (p + c - pc / 255) + 1) mod 256
      {"grp_overlayboxfill", {}, "200,201,0"},
  };
  for (const auto& c : cases) {
    page* p = solid(4, 4, 100, 200, 40);
    // The 10 x 10 rectangle starts at (1, 1) on a 4 x 4 page and is cut to 3 x 3. The announced
    // rectangle has to be the clipped one.
    std::vector<Arg> args = {p->handle, 1, 1, 10, 10, colour};
    // A row with no extra value calls the builtin without its level, and a negative level such as
    // -50 must behave like 0.
    for (int e : c.extra) args.push_back(e);
    g_announced.clear();
    EXPECT_EQ(result(c.builtin, args), "0");
    EXPECT_EQ(rgb_at(p, 1, 1), c.want) << c.builtin << " " << c.extra.size();
    EXPECT_EQ(rgb_at(p, 3, 3), c.want);
    EXPECT_EQ(rgb_at(p, 0, 0), "100,200,40");  // outside the rectangle
    EXPECT_EQ(g_announced, std::vector<std::string>{std::to_string(p->handle) + ":1,1,3,3"});
  }
  // The worked cases of the overlay: channel 255 over 200 is 255, over 100 is 200.
  page* o = solid(1, 1, 200, 100, 0);
  result("grp_overlayboxfill", {o->handle, 0, 0, 1, 1, 0x00FFFFFF});
  // Blue shows the wrap of the upper branch: 2 x (200 + 255 - 200) + 1 = 511, which is 255 modulo
  // 256.
  EXPECT_EQ(rgb_at(o, 0, 0), "255,200,0");
  // Inverting, and 8-bit fills with the low byte of the colour.
  page* v = solid(2, 1, 0, 100, 255);
  result("grp_reverse", {v->handle, 0, 0, 2, 1});
  EXPECT_EQ(rgb_at(v, 1, 0), "255,155,0");
  page* g = page_new_grey(3, 1, 0);
  std::memset(g->bits, 100, 3);
  // The fill begins at column 1, so column 0 keeps its 100 and serves as the background of the
  // blend that follows.
  result("grp_boxfill", {g->handle, 1, 0, 5, 5, 0x123456});
  EXPECT_EQ(px(g, 0, 0)[0], 100);
  EXPECT_EQ(px(g, 1, 0)[0], 0x56);
  result("grp_extboxfill", {g->handle, 0, 0, 1, 1, 200, 127});  // (128 x 100 + 129 x 200) >> 8
  EXPECT_EQ(px(g, 0, 0)[0], (128 * 100 + 129 * 200) >> 8);
  // The whole colour is blended and the result's low byte kept: with level 255 (b = 256) the
  // colour 0x300 still adds 3; with level 0 (b = 1) its bits above the low byte vanish.
  struct Grey {
    int level, colour, want;
  } greys[] = {{255, 0x300, 0x56 + 3}, {0, 0x3FF, 0xFF}, {127, 0x10000, (128 * 0x56) >> 8}};
  for (const auto& c : greys) {
    // The pixel is reset for each row, since the row before has blended into it. In the third row
    // the colour contributes 65536 x 129 >> 8 = 33024, whose low byte is 0, so only the share of
    // the old pixel remains: 43.
    px(g, 1, 0)[0] = 0x56;
    result("grp_extboxfill", {g->handle, 1, 0, 1, 1, c.colour, c.level});
    EXPECT_EQ(px(g, 1, 0)[0], c.want) << c.level << " " << c.colour;
  }
  // A rectangle off the page changes and announces nothing.
  g_announced.clear();
  // The fill starts one column past the right edge of a page 3 wide. The second rectangle ends at
  // -2 + 2 = 0, and since the end is exclusive it covers no column either.
  result("grp_boxfill", {g->handle, 3, 0, 5, 5, 0});
  result("grp_reverse", {v->handle, -2, 0, 2, 1});
  EXPECT_TRUE(g_announced.empty());
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, SepiaTonesPixelsOrThePalette) {
  page* p = solid(2, 1, 255, 255, 255);
  // The second pixel gets different channels because white weighs the same however the three are
  // combined. It also shows that the first call, only one pixel wide, leaves its neighbour alone.
  px(p, 1, 0)[0] = 10, px(p, 1, 0)[1] = 20, px(p, 1, 0)[2] = 30;
  result("grp_sepia", {p->handle, 0, 0, 1, 1, 0, 0x00FFFFFF});
  EXPECT_EQ(rgb_at(p, 0, 0), "222,222,222");  // (263 x 0 + 1786 x 255) >> 11
  EXPECT_EQ(rgb_at(p, 1, 0), "10,20,30");
  // Dark red 0x000040 to light 0x80FF00 on (b, g, r) = (10, 20, 30): w = 151, a = 1898.
  result("grp_sepia", {p->handle, 1, 0, 1, 1, 0x40, 0x0080FF00});
  // For each channel only one of the two tone colours is nonzero, so each result shows a single
  // weight. Blue and green come from the light colour and red from the dark one, which gives 9, 18
  // and 59.
  EXPECT_EQ(rgb_at(p, 1, 0), std::to_string((151 * 0x80) >> 11) + "," +
                                 std::to_string((151 * 255) >> 11) + "," +
                                 std::to_string((1898 * 0x40) >> 11));
  // With the keep level: h = k + 1, (h x previous + (257 - h) x toned) / 256.
  page* q = solid(1, 1, 255, 255, 255);
  result("grp_sepia", {q->handle, 0, 0, 1, 1, 0, 0x00FFFFFF, 63});
  // The previous 255 and the toned 222 are mixed in the ratio 64 to 193: (16320 + 42846) / 256 =
  // 231.
  const int mixed = (64 * 255 + 193 * 222) / 256;
  EXPECT_EQ(rgb_at(q, 0, 0),
            std::to_string(mixed) + "," + std::to_string(mixed) + "," + std::to_string(mixed));
  // 8-bit pages tone all of their palette, and announce the clipped rectangle.
  page* g = page_new_grey(4, 4, 0);
  g_announced.clear();
  result("grp_sepia", {g->handle, 2, 2, 9, 9, 0, 0x00FFFFFF});
  EXPECT_EQ(g->palette[255].red, 222);
  EXPECT_EQ(g->palette[0].red, 0);
  EXPECT_EQ(g_announced, std::vector<std::string>{std::to_string(g->handle) + ":2,2,2,2"});
  // Clipped to nothing: the palette stays.
  page* g2 = page_new_grey(4, 4, 0);
  // The rectangle starts at column 4 of a page 4 wide, so it is empty after clipping and must not
  // touch the palette, although toning an 8-bit page otherwise ignores where the rectangle lies.
  result("grp_sepia", {g2->handle, 4, 0, 1, 1, 0, 0x00FFFFFF});
  EXPECT_EQ(g2->palette[255].red, 255);
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, RgbAndRgbaClampEachChannel) {
  // The first argument goes into the lowest byte and each later one a byte higher, which matches
  // the colours that the point and fill builtins take.
  EXPECT_EQ(result("rgb", {1, 2, 3}), std::to_string(1 + 2 * 256 + 3 * 65536));
  EXPECT_EQ(result("rgb", {-5, 300, 255}), std::to_string(0 + 255 * 256 + 255 * 65536));
  EXPECT_EQ(result("rgba", {1, 2, 3, 4}), std::to_string(0x04030201));
  // 999 is clamped to 255, so all 32 bits are set and the signed result reads as -1.
  EXPECT_EQ(result("rgba", {255, 255, 255, 999}), "-1");
  // Missing channels read as 0.
  EXPECT_EQ(result("rgb", {}), "0");
}

// ---- Two pages ----

TEST_F(PageBuiltins, CopyDefaultsItsPointToTheSourceAndClips) {
  // Each missing coordinate falls back on its own: with only 5 passed, x is 5 and y is still the
  // source's 1. In that row the copy ends at 5 + 3 = 8, exactly at the page's edge, so no row is
  // clipped and the announced size stays 3 x 3.
  struct Case {
    std::vector<int> point;  // dx, dy as passed
    int x, y;                // where source (2, 1) lands
  } cases[] = {{{}, 2, 1}, {{5}, 5, 1}, {{0, 3}, 0, 3}};
  for (const auto& c : cases) {
    page* s = solid(6, 6, 0, 0, 0);
    // The top left pixel of the source rectangle is marked in red, so finding 99 in the
    // destination shows where that corner landed.
    px(s, 2, 1)[2] = 99;
    page* d = solid(8, 8, 1, 1, 1);
    std::vector<Arg> args = {s->handle, 2, 1, 3, 3, d->handle};
    for (int v : c.point) args.push_back(v);
    g_announced.clear();
    result("grp_copy", args);
    EXPECT_EQ(px(d, c.x, c.y)[2], 99) << c.point.size();
    EXPECT_EQ(g_announced,
              std::vector<std::string>{std::to_string(d->handle) + ":" + std::to_string(c.x) + "," +
                                       std::to_string(c.y) + ",3,3"});
  }
  // A destination point left of the page moves the source start right.
  page* s = solid(6, 1, 0, 0, 0);
  for (int x = 0; x < 6; ++x) px(s, x, 0)[0] = static_cast<uint8_t>(x + 1);
  page* d = solid(4, 1, 0, 0, 0);
  result("grp_copy", {s->handle, 0, 0, 6, 1, d->handle, -2, 0});
  // Two columns are cut off on the left, so the copy begins at source column 2, which holds 3, and
  // the remaining four columns just fill the page.
  EXPECT_EQ(px(d, 0, 0)[0], 3);
  EXPECT_EQ(px(d, 3, 0)[0], 6);
  // 8 to 24 goes through the palette; the alpha pages follow when both have one.
  page* g = page_new_grey(2, 2, 0);
  g->palette[5] = {1, 2, 3, 0};
  px(g, 1, 1)[0] = 5;
  g->alpha = page_new_grey(2, 2, 0);
  // The mark 77 must arrive in the alpha page of the destination at the same point where the
  // palette colour arrives in the page itself.
  px(g->alpha, 1, 1)[0] = 77;
  page* t = solid(2, 2, 9, 9, 9);
  t->alpha = page_new_grey(2, 2, 0);
  result("grp_copy", {g->handle, 1, 1, 1, 1, t->handle});
  EXPECT_EQ(rgb_at(t, 1, 1), "1,2,3");
  EXPECT_EQ(px(t->alpha, 1, 1)[0], 77);
  // Wholly outside: nothing announced.
  g_announced.clear();
  // The point x = 4 is just past the right edge of the page.
  result("grp_copy", {s->handle, 0, 0, 2, 1, d->handle, 4, 0});
  EXPECT_TRUE(g_announced.empty());
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, SwapExchangesRectanglesAndAnnouncesBoth) {
  page* a = solid(4, 4, 1, 1, 1);
  page* b = solid(4, 4, 2, 2, 2);
  a->alpha = page_new_grey(4, 4, 0);
  b->alpha = page_new_grey(4, 4, 0);
  px(a->alpha, 0, 0)[0] = 50;
  // The top left corner of one page trades places with the bottom right corner of the other. The
  // untouched corner of b keeps its 2, and the alpha pages trade the same areas, so the 50 moves
  // over and a 0 comes back.
  result("grp_swap", {a->handle, 0, 0, 2, 2, b->handle, 2, 2});
  EXPECT_EQ(rgb_at(a, 0, 0), "2,2,2");
  EXPECT_EQ(rgb_at(b, 2, 2), "1,1,1");
  EXPECT_EQ(rgb_at(b, 0, 0), "2,2,2");
  EXPECT_EQ(px(b->alpha, 2, 2)[0], 50);
  EXPECT_EQ(px(a->alpha, 0, 0)[0], 0);
  // The second page is announced before the first, and the comparison fixes that order too.
  std::vector<std::string> want = {std::to_string(b->handle) + ":2,2,2,2",
                                   std::to_string(a->handle) + ":0,0,2,2"};
  EXPECT_EQ(g_announced, want);
}

TEST_F(PageBuiltins, ExtcopyBlendsAtALevelOrThroughTheSourceAlpha) {
  // Without an alpha page: ((L + 1) d + (256 - L) s) >> 8.
  page* s = solid(2, 1, 200, 200, 200);
  page* d = solid(2, 1, 0, 0, 0);
  // With level 128 a white-grey 200 over black gives (129 x 0 + 128 x 200) >> 8 = 100.
  result("grp_extcopy", {s->handle, 0, 0, 2, 1, d->handle, 0, 0, 128});
  EXPECT_EQ(rgb_at(d, 0, 0), "100,100,100");
  result("grp_extcopy", {s->handle, 0, 0, 1, 1, d->handle});  // level 0: a copy
  EXPECT_EQ(rgb_at(d, 0, 0), "200,200,200");
  // With one: t = a + L, ((t + 1) d + (256 - t) s) >> 8.
  page* d2 = solid(2, 1, 0, 0, 0);
  s->alpha = page_new_grey(2, 1, 0);
  px(s->alpha, 0, 0)[0] = 100;
  px(s->alpha, 1, 0)[0] = 200;
  // The level is added to each pixel's own alpha: 100 + 28 = 128 and 200 + 28 = 228. A higher sum
  // keeps more of the destination.
  result("grp_extcopy", {s->handle, 0, 0, 2, 1, d2->handle, 0, 0, 28});
  EXPECT_EQ(rgb_at(d2, 0, 0), "100,100,100");  // t = 128
  EXPECT_EQ(rgb_at(d2, 1, 0), "21,21,21");     // t = 228: (28 x 200) >> 8
  // 8 to 8 without alpha pages is accepted.
  page* g1 = page_new_grey(1, 1, 0);
  page* g2 = page_new_grey(1, 1, 0);
  g1->bits[0] = 200;
  result("grp_extcopy", {g1->handle, 0, 0, 1, 1, g2->handle, 0, 0, 128});
  EXPECT_EQ(g2->bits[0], 100);
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, MulcopyAndRevmulcopyBetweenEightBitPages) {
  page* s = page_new_grey(1, 1, 0);
  page* d = page_new_grey(1, 1, 0);
  s->bits[0] = 127;
  d->bits[0] = 200;
  result("grp_mulcopy", {s->handle, 0, 0, 1, 1, d->handle});
  EXPECT_EQ(d->bits[0], 100);  // (200 x 128) >> 8
  result("grp_revmulcopy", {s->handle, 0, 0, 1, 1, d->handle});
  // This call works on the 100 left by the multiplication above, so the two must run in this
  // order: (155 x 129) >> 8 = 78, and 255 - 78 = 177.
  EXPECT_EQ(d->bits[0], 255 - (((255 - 100) * (256 - 127)) >> 8));
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, AlphaTableMapsTheCommonAreaAndAnnouncesTheWholeDestination) {
  g_table.resize(256);
  // The entries run from -100 to 410, so both ends lie outside what a byte can hold.
  for (int i = 0; i < 256; ++i) g_table[i] = 2 * i - 100;  // clamped to 0..255
  page* s = page_new_grey(4, 2, 0);
  page* d = page_new_grey(3, 3, 0);
  // The destination is filled with 9 first, padding bytes included, so pixels that the mapping
  // does not reach can be recognised.
  std::memset(d->bits, 9, static_cast<size_t>(d->pitch) * 3);
  // The source is 4 x 2 and the destination 3 x 3, so only 3 x 2 pixels are mapped. The
  // announcement still covers the full 3 x 3 page.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) px(s, x, y)[0] = static_cast<uint8_t>(40 * (x + y) + 20);
  EXPECT_EQ(with_table("make_alfa_table", {s->handle, d->handle}), "0");
  EXPECT_EQ(px(d, 0, 0)[0], 0);    // 2 x 20 - 100 < 0
  EXPECT_EQ(px(d, 2, 1)[0], 180);  // 2 x 140 - 100
  EXPECT_EQ(px(d, 0, 2)[0], 9);    // below the source
  EXPECT_EQ(g_announced, std::vector<std::string>{std::to_string(d->handle) + ":0,0,3,3"});
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, TabledCopyUsesTheMappedBaseAsAlpha) {
  g_table.resize(256);
  // The table inverts its input, so the result shows that the base page's values go through the
  // table before they act as alpha.
  for (int i = 0; i < 256; ++i) g_table[i] = 255 - i;
  page* s = solid(3, 1, 200, 200, 200);
  page* base = page_new_grey(2, 1, 0);  // narrower than the source
  px(base, 0, 0)[0] = 255;              // mapped to 0: opaque
  px(base, 1, 0)[0] = 128;              // mapped to 127
  page* d = solid(3, 1, 0, 0, 0);
  EXPECT_EQ(
      with_table("grp_alfa_tabled_copy", {s->handle, 0, 0, 3, 1, d->handle, 0, 0, base->handle}),
      "0");
  EXPECT_EQ(rgb_at(d, 0, 0), "200,200,200");
  const int v = (129 * 200) >> 8;  // ((t + 1) d + (256 - t) s) >> 8 with t = 127, d = 0
  EXPECT_EQ(rgb_at(d, 1, 0), std::to_string(v) + "," + std::to_string(v) + "," + std::to_string(v));
  EXPECT_EQ(rgb_at(d, 2, 0), "0,0,0");  // past the base page: transparent
  EXPECT_EQ(s->alpha, nullptr);         // the mapped alpha page was temporary
  // The pages are s, base and d. A fourth would mean that the temporary alpha page was not freed.
  EXPECT_EQ(page_count(), 3);
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, MosaicAveragesThreeDrawsPerCell) {
  page* s = page_new_rgb(5, 1, 0);
  for (int x = 0; x < 5; ++x) px(s, x, 0)[0] = static_cast<uint8_t>(30 * x);
  page* d = page_new_rgb(5, 1, 0);
  // The test first plays the draws through itself, then seeds the generator again so that the
  // builtin meets the same sequence.
  rand_seed(7);
  // The expected cells: W = 5, d = 2: the grid starts at 0 + (5 mod 2) / 2 - 2 = -2, so the
  // cells are [0, 0], [0, 2), [2, 4), [4, 5) cut to the rectangle: widths 0 (skipped), 2, 2, 1.
  std::vector<int> want(5);
  struct Cell {
    int x, cols;
  } cells[] = {{0, 2}, {2, 2}, {4, 1}};
  for (const auto& c : cells) {
    int sum = 0;
    for (int k = 0; k < 3; ++k) {
      // The row is drawn before the column even though there is only one row. Leaving out this
      // draw would shift every later one and give other cells.
      int row = rand_next() % 1;
      (void)row;
      sum += 30 * (c.x + rand_next() % c.cols);
    }
    // All columns of a cell get the same value, the sum of the three samples divided by 3 and cut
    // to an integer.
    for (int x = c.x; x < c.x + c.cols; ++x) want[x] = sum / 3;
  }
  // The same seed as above. Without it the builtin would continue where the loop stopped and the
  // expected values would not apply.
  rand_seed(7);
  result("make_mosaic", {s->handle, 0, 0, 5, 1, d->handle, 0, 0, 2});
  for (int x = 0; x < 5; ++x) EXPECT_EQ(px(d, x, 0)[0], want[x]) << x;
  // Sizes below 1 become 1: a 1 x 1 cell at the point.
  page* one = page_new_rgb(2, 2, 0);
  // Width 0, height -3 and cell size 0 all become 1. The only source pixel left is column 4 with
  // 30 x 4 = 120, so the three draws agree whatever they are.
  result("make_mosaic", {s->handle, 4, 0, 0, -3, one->handle, 1, 1, 0});
  EXPECT_EQ(px(one, 1, 1)[0], 120);
  EXPECT_EQ(g_announced.back(), std::to_string(one->handle) + ":1,1,1,1");
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, FuchidoriCopyAppliesEachPixelsMode) {
  // Table entries: mode in bits 24-31, colour 0x00BBGGRR below.
  g_table.assign(256, 0);
  g_table[1] = 0x0F000000;                         // 15/15 destination: unchanged
  // The top bit is set, so the literal is too large for int32_t and needs the cast.
  g_table[2] = static_cast<int32_t>(0x800000FFu);  // G = 2: paint red
  g_table[3] = 0x10000030;                         // G 0, O 1: min(255, s + c)
  g_table[4] = 0x60000030;                         // G 1, O 2: max(0, d - c)
  page* s = solid(5, 1, 100, 100, 100);
  page* d = solid(6, 1, 40, 40, 40);
  page* tp = page_new_grey(5, 1, 0);
  // Each pixel of the table page holds its own column number and so selects the table entry of
  // that number. With the copy placed at x = 1, destination column x + 1 shows the effect of entry
  // x.
  for (int x = 0; x < 5; ++x) px(tp, x, 0)[0] = static_cast<uint8_t>(x);
  EXPECT_EQ(with_table("fuchidori_copy", {s->handle, d->handle, tp->handle, 1, 0}), "0");
  EXPECT_EQ(rgb_at(d, 0, 0), "40,40,40");     // left of the point
  EXPECT_EQ(rgb_at(d, 1, 0), "100,100,100");  // mode 0: the source
  EXPECT_EQ(rgb_at(d, 2, 0), "40,40,40");
  EXPECT_EQ(rgb_at(d, 3, 0), "0,0,255");
  // Only the red byte of 0x30 = 48 is nonzero, so adding gives 100 + 48 = 148 in red. In the next
  // column the subtraction is from the destination, 40 - 48, and stops at 0.
  EXPECT_EQ(rgb_at(d, 4, 0), "100,100,148");
  EXPECT_EQ(rgb_at(d, 5, 0), "40,40,0");
  EXPECT_EQ(g_announced, std::vector<std::string>{std::to_string(d->handle) + ":1,0,5,1"});
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, ModcopyStretchesPicturesAndAlphaPages) {
  page* s = solid(2, 1, 0, 0, 0);
  px(s, 1, 0)[0] = 9;
  s->alpha = page_new_grey(2, 1, 0);
  px(s->alpha, 1, 0)[0] = 5;
  page* d = solid(5, 1, 1, 1, 1);
  d->alpha = page_new_grey(5, 1, 0);
  result("grp_modcopy", {s->handle, 0, 0, 2, 1, d->handle, 0, 0, 5, 1});
  std::string row, arow;
  // The digits of the page and of its alpha page are collected side by side. Both have to switch
  // at the same column, as the alpha page is stretched with the picture.
  for (int x = 0; x < 5; ++x)
    row += std::to_string(px(d, x, 0)[0]), arow += std::to_string(px(d->alpha, x, 0)[0]);
  EXPECT_EQ(row, "00099");  // source pixels 0, 0, 0, 1, 1
  EXPECT_EQ(arow, "00055");
  // A rotated copy of a whole turn at zoom 1 is the centred copy.
  page* c = solid(4, 4, 0, 0, 0);
  page* one = solid(2, 2, 7, 7, 7);
  g_announced.clear();
  // The 2 x 2 page is centred in the 4 x 4 rectangle and covers columns and rows 1 and 2. The
  // corner stays black, yet the whole destination rectangle is announced.
  result("grp_modify_copy", {one->handle, 0, 0, 2, 2, c->handle, 0, 0, 4, 4, 360.0f, 1.0f, 1.0f});
  EXPECT_EQ(rgb_at(c, 1, 1), "7,7,7");
  EXPECT_EQ(rgb_at(c, 2, 2), "7,7,7");
  EXPECT_EQ(rgb_at(c, 0, 0), "0,0,0");
  EXPECT_EQ(g_announced, std::vector<std::string>{std::to_string(c->handle) + ":0,0,4,4"});
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, ExtremeRectanglesAndMixedDepthsStayInsideEveryPage) {
  // Pages of both depths, with and without alpha pages; rectangles and points anywhere. The
  // sanitizer build sees any access outside a page.
  page* a = page_new_rgb(5, 4, 0);
  a->alpha = page_new_grey(5, 4, 0);
  page* b = page_new_grey(3, 2, 0);
  b->alpha = page_new_grey(3, 2, 0);
  page* c = page_new_rgb(1, 1, 0);
  page* t = page_new_grey(2, 7, 0);
  const int pages[] = {a->handle, b->handle, c->handle, t->handle};
  const int n = INT32_MAX, m = INT32_MIN;
  // The rectangles mix the smallest and largest integers, negative starts, negative and oversized
  // extents, and one plain case. Sums such as start plus width would overflow 32 bits for several
  // of them.
  const int rects[][4] = {{m, m, n, n},  {-3, -2, 4, 9}, {4, 3, 5, 5}, {0, 0, n, 1},
                          {1, 1, -5, 2}, {n, n, n, n},   {2, 1, 1, 1}};
  g_table.assign(256, static_cast<int32_t>(0x8F0000FFu));
  // Every third entry gets a different mode and colour, so that the table does not drive
  // fuchidori_copy along a single path.
  for (int i = 0; i < 256; i += 3) g_table[i] = 0x4A00FF00 + i;
  const char* one_page[] = {"grp_boxfill",        "grp_extboxfill", "grp_mulboxfill",
                            "grp_overlayboxfill", "grp_reverse",    "grp_sepia"};
  const char* two_pages[] = {"grp_copy",    "grp_swap",       "grp_extcopy",
                             "grp_mulcopy", "grp_revmulcopy", "make_mosaic"};
  // All calls go into one script, so a call that stops the script early also shows up, as a
  // missing result in the count below.
  std::string body;
  for (int p : pages) {
    for (const auto& r : rects) {
      body += call("grp_point_set", {p, r[0], r[1], 0x123456});
      body += call("grp_point_get", {p, r[2], r[3]});
      for (const char* name : one_page)
        body += call(name, {p, r[0], r[1], r[2], r[3], 0x00808080, r[1], 7});
      for (int q : pages) {
        for (const char* name : two_pages)
          body += call(name, {p, r[0], r[1], r[2], r[3], q, r[3], r[0], r[2] & 7});
        body += call("grp_modcopy", {p, r[0], r[1], r[2], r[3], q, r[1], r[0], r[3], r[2]});
        body += call("grp_modify_copy",
                     {p, r[0], r[1], r[2], r[3], q, r[1], r[0], r[3], r[2], 33.0f, -1.5f, 0.25f});
        body += call("pic_unpack", {q, "nothing", r[0], r[1]});
      }
    }
  }
  // For each of the 4 pages and 7 rectangles there are 2 point calls, 6 calls on one page, and for
  // each of the 4 partners 6 calls on two pages plus 3 more: 28 x 44 = 1232 results.
  EXPECT_EQ(run(body).size(), 4u * 7u * (2u + 6u + 4u * 9u));
  for (int p : pages)
    for (int q : pages)
      for (const auto& r : rects) {
        with_table("fuchidori_copy", {p, q, t->handle, r[0], r[1]});
        with_table("grp_alfa_tabled_copy", {p, r[0], r[1], r[2], r[3], q, r[2], r[3], t->handle});
        with_table("make_alfa_table", {p, q});
      }
  // Many of these combinations are refused for their depth or the absent file, so the messages are
  // taken out without being checked.
  errors();
  // The four pages and the two alpha pages. No call may leave a temporary page behind, not even a
  // refused one.
  EXPECT_EQ(page_count(), 6);
}

// ---- Picture files ----

std::vector<uint8_t> kvt_of(int w, int h, uint8_t b) {
  std::vector<uint8_t> pix(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < pix.size(); i += 3) pix[i] = b, pix[i + 1] = 2, pix[i + 2] = 3;
  return kvt_encode_file(pix.data(), w, h, {});
}

// Every pixel has the index v, and the palette is a grey ramp. The index and the shade are thus
// the same number, whether a test reads the page directly or through its palette.
std::vector<uint8_t> kv8_of(int w, int h, uint8_t v) {
  std::vector<uint8_t> idx(static_cast<size_t>(w) * h, v);
  uint8_t pal[768];
  for (int i = 0; i < 256; ++i)
    pal[3 * i] = pal[3 * i + 1] = pal[3 * i + 2] = static_cast<uint8_t>(i);
  return kv8_encode_file(idx.data(), w, h, pal, true);
}

TEST_F(PageBuiltins, FilePagesTakeTheirCompanionOrAStandIn) {
  write("bg.kvt", kvt_of(3, 2, 50));
  write("bg_.kv8", kv8_of(3, 2, 128));
  write("plain.kvt", kvt_of(2, 2, 60));
  write("wide.kvt", kvt_of(4, 2, 70));
  write("wide_.kvt", kvt_of(4, 2, 70));  // a 24-bit companion is not attached
  // The companion is the file whose base name has an underscore added: bg finds bg_. Folder and
  // extension of the requested name do not matter, so pics\bg.png finds bg.kvt. A missing picture
  // gives a 1 x 1 page and a message with the bare name; for a missing name that ends in an
  // underscore that page has 8 bits.
  struct Case {
    const char* builtin;
    const char* file;
    int w, h, is8;
    bool alpha;
    const char* message;
  } cases[] = {
      {"page_create_file", "bg", 3, 2, 0, false, nullptr},
      {"page_create_file_withalfa", "pics\\bg.png", 3, 2, 0, true, nullptr},
      {"page_create_file_withalfa", "plain", 2, 2, 0, false, nullptr},
      {"page_create_file_withalfa", "wide", 4, 2, 0, false, nullptr},
      {"page_create_file", "missing.kvt", 1, 1, 0, false, "ファイル[missing]が存在しません"},
      {"page_create_file_withalfa", "gone_", 1, 1, 1, false, "ファイル[gone_]が存在しません"},
  };
  for (const auto& c : cases) {
    page* p = made(c.builtin, {c.file});
    ASSERT_NE(p, nullptr) << c.file;
    EXPECT_EQ(p->width, c.w) << c.file;
    EXPECT_EQ(p->height, c.h) << c.file;
    EXPECT_EQ(p->is_8bit, c.is8) << c.file;
    EXPECT_EQ(p->alpha != nullptr, c.alpha) << c.file;
    if (c.alpha) {
      EXPECT_EQ(p->owns_alpha, 1);
      // The 128 stored in the companion file must be readable from the attached page.
      EXPECT_EQ(px(p->alpha, 2, 1)[0], 128);
    }
    std::vector<std::string> want;
    if (c.message) want.push_back(std::string(c.builtin) + " : " + c.message);
    EXPECT_EQ(errors(), want) << c.file;
  }
  EXPECT_EQ(result("pic_is_exist", {"bg"}), "1");
  EXPECT_EQ(result("pic_is_exist", {"nope"}), "0");
  EXPECT_TRUE(errors().empty());
}

// A 32-bit BMP (one row per line, bottom-up as stored) from pixels b, g, r, a.
std::vector<uint8_t> bmp32(int w, int h, const std::vector<uint8_t>& bgra) {
  std::vector<uint8_t> f;
  auto put = [&](uint32_t v, int n) {
    // Writes the low byte first, as the format requires, and only the n bytes that the field has.
    for (int i = 0; i < n; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  f.push_back('B');
  f.push_back('M');
  put(54 + static_cast<uint32_t>(bgra.size()), 4);
  put(0, 4);
  put(54, 4);
  put(40, 4);
  put(static_cast<uint32_t>(w), 4);
  put(static_cast<uint32_t>(h), 4);
  put(1, 2);
  put(32, 2);
  // The remaining fields of the info header are zero, and the compression field among them thereby
  // says uncompressed.
  for (int i = 0; i < 6; ++i) put(0, 4);
  f.insert(f.end(), bgra.begin(), bgra.end());
  return f;
}

TEST_F(PageBuiltins, AnRgbaPictureBringsItsOwnAlphaChannelAsCompanion) {
  write("pa.bmp", bmp32(2, 1, {10, 20, 30, 255, 40, 50, 60, 0}));
  page* p = made("page_create_file_withalfa", {"pa"});
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->alpha, nullptr);
  EXPECT_EQ(p->owns_alpha, 1);
  // The test writes no pa_.bmp. Asking for the name with the underscore gives the alpha channel of
  // pa.bmp as an 8-bit page, and the companion attached above must hold the same pixels.
  page* direct = pic_load("pa_.bmp");
  ASSERT_TRUE(direct && direct->is_8bit);
  EXPECT_EQ(gfxtest::packed_of(p->alpha), gfxtest::packed_of(direct));
  EXPECT_EQ(px(p->alpha, 0, 0)[0], 0);  // the file's 255: opaque
  // The file counts 255 as opaque while pages count 0 as opaque, so the channel is inverted when
  // it is loaded.
  EXPECT_EQ(px(p->alpha, 1, 0)[0], 255);
  // pic_unpack draws through the same channel: the opaque pixel is copied, the other kept.
  page* d = solid(2, 1, 1, 1, 1);
  result("pic_unpack", {d->handle, "pa"});
  EXPECT_EQ(rgb_at(d, 0, 0), "10,20,30");
  EXPECT_EQ(rgb_at(d, 1, 0), "1,1,1");
  EXPECT_TRUE(errors().empty());
}

TEST_F(PageBuiltins, DamagedPicturesGiveUsablePages) {
  const std::vector<uint8_t> whole = kvt_of(4, 3, 1);
  // Dropping the last six bytes leaves the header whole, so the size is still known although the
  // pixel data is incomplete.
  write("cut.kvt", std::vector<uint8_t>(whole.begin(), whole.begin() + (whole.size() - 6)));
  write("junk.png", {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5});
  // Boxes from earlier are taken out first, so the count checked for each row is the number that
  // this row caused.
  testing_support::box_texts();
  // A cut KVT block: a black page of the header's size; a PNG that cannot be read: its box and a
  // 1 x 1 page.
  struct Case {
    const char* builtin;
    const char* name;
    int w, h;
    size_t boxes;
  } cases[] = {{"page_create_file_withalfa", "cut", 4, 3, 0},
               {"page_create_file", "junk", 1, 1, 1}};
  for (const auto& c : cases) {
    page* p = made(c.builtin, {c.name});
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(result("page_len_x", {p->handle}), std::to_string(c.w)) << c.name;
    EXPECT_EQ(result("page_len_y", {p->handle}), std::to_string(c.h)) << c.name;
    EXPECT_EQ(p->is_8bit, 0);
    EXPECT_EQ(p->alpha, nullptr);
    for (uint8_t v : gfxtest::packed_of(p)) ASSERT_EQ(v, 0) << c.name;
    EXPECT_EQ(testing_support::box_texts().size(), c.boxes) << c.name;
  }
  errors();
}

TEST_F(PageBuiltins, PictureSizesComeFromTheHeaderOrTheCacheAndAskUntilFound) {
  write("s.kvt", kvt_of(7, 3, 1));
  EXPECT_EQ(result("pic_len_x", {"s"}), "7");
  EXPECT_EQ(result("pic_len_y", {"dir\\s.kvt"}), "3");
  page* p = pic_load("s.kvt");
  // The test's page is destroyed and the file deleted, so the size asked for next can only come
  // from the cache.
  page_destroy(p, 0);
  std::remove(FolderSource::path("s.kvt").c_str());
  EXPECT_EQ(result("pic_len_x", {"s"}), "7");  // the cached entry still answers
  // Missing in release mode: 1 without a message.
  vm_error_silent_set(2);
  // This miss must not be remembered: the same name is asked for again below and has to be found
  // once its file exists.
  EXPECT_EQ(result("pic_len_y", {"late"}), "1");
  EXPECT_TRUE(errors().empty());
  vm_error_silent_set(0);
  // Otherwise the message, then the lookup again: the file appears after the first report.
  static PageBuiltins* self;
  self = this;
  // The hook runs while the error is reported and writes the missing file. The builtin then looks
  // again and finds the height 6, after exactly one message. A hook that did not supply the file
  // would leave the lookup failing each time.
  vm_error_set_hook([](const char*) { self->write("late.kvt", kvt_of(5, 6, 1)); });
  EXPECT_EQ(result("pic_len_y", {"late"}), "6");
  EXPECT_EQ(errors(), std::vector<std::string>{"pic_len_y : ファイル[late]が存在しません"});
}

TEST_F(PageBuiltins, UnpackDrawsThroughTheCompanionAndClips) {
  write("fg.kvt", kvt_of(2, 2, 200));
  // Alpha values row by row: the first row is opaque and transparent, the second half covered and
  // opaque. The palette stays black throughout, which shows that the indices themselves are used
  // as alpha and not the colours behind them.
  std::vector<uint8_t> idx = {0, 255, 128, 0};
  uint8_t pal[768] = {};
  write("fg_.kv8", kv8_encode_file(idx.data(), 2, 2, pal, true));
  page* d = solid(3, 3, 0, 0, 0);
  result("pic_unpack", {d->handle, "fg", 1, 1});
  EXPECT_EQ(rgb_at(d, 1, 1), "200,2,3");                                  // alpha 0
  EXPECT_EQ(rgb_at(d, 2, 1), "0,0,0");                                    // alpha 255
  // Half covered over black: (128 x 200) >> 8 = 100, and the channels 2 and 3 both come down to 1.
  EXPECT_EQ(rgb_at(d, 1, 2), std::to_string((128 * 200) >> 8) + ",1,1");  // alpha 128
  EXPECT_EQ(rgb_at(d, 0, 0), "0,0,0");
  EXPECT_EQ(g_announced, std::vector<std::string>{std::to_string(d->handle) + ":1,1,2,2"});
  // Default point (0, 0); an 8-bit page refuses a 24-bit picture.
  page* e = solid(2, 2, 0, 0, 0);
  result("pic_unpack", {e->handle, "fg"});
  EXPECT_EQ(rgb_at(e, 0, 0), "200,2,3");
  page* g = page_new_grey(2, 2, 0);
  result("pic_unpack", {g->handle, "fg"});
  EXPECT_EQ(errors(),
            std::vector<std::string>{"pic_unpack : ファイル[fg]を8bitページに転送しています"});
  // An 8-bit picture with a companion onto an 8-bit page: the plain copy.
  write("m.kv8", kv8_of(2, 2, 33));
  write("m_.kv8", kv8_of(2, 2, 255));
  result("pic_unpack", {g->handle, "m"});
  // The companion is 255 everywhere and would hide the picture if it were used. Reading 33 shows
  // that between 8-bit pages it is ignored.
  EXPECT_EQ(px(g, 1, 1)[0], 33);
  // The same picture onto a 24-bit page: through its palette and its (transparent) companion.
  write("n.kv8", kv8_of(2, 2, 44));
  write("n_.kv8", kv8_of(2, 2, 0));
  page* f = solid(2, 2, 5, 5, 5);
  // The point (1, 0) clips the picture to the right column, and its companion of 255 leaves the 5
  // there in place. The second picture has a companion of 0 and covers the bottom row with its
  // palette colour 44.
  result("pic_unpack", {f->handle, "m", 1, 0});
  result("pic_unpack", {f->handle, "n", 0, 1});
  EXPECT_EQ(rgb_at(f, 1, 0), "5,5,5");
  EXPECT_EQ(rgb_at(f, 0, 1), "44,44,44");
  EXPECT_EQ(rgb_at(f, 0, 0), "5,5,5");
  EXPECT_TRUE(errors().empty());
  // Nothing the builtin loaded is left behind besides the cache's own pages.
  EXPECT_EQ(page_count(), 4 + pic_cache_count());
}

TEST_F(PageBuiltins, PictureKeyReachesTheKvtReader) {
  kvt_encode_options opt;
  opt.scrambled = true;
  kvt_key_set("secret");
  std::vector<uint8_t> pix(3 * 4, 77);
  write("k.kvt", kvt_encode_file(pix.data(), 2, 2, opt));
  // The key is global and was used to encode the file, so it is changed before loading. The pixels
  // come out as 77 only if pic_key_set puts the first key back.
  kvt_key_set("other");
  result("pic_key_set", {"secret"});
  page* p = made("page_create_file", {"k"});
  EXPECT_EQ(rgb_at(p, 1, 1), "77,77,77");
}

// ---- The front page and the view ----

TEST_F(PageBuiltins, SetFrontbufferHandsTheTrackerReferenceOn) {
  page* a = page_new_rgb(8, 8, 0);
  page* b = page_new_rgb(8, 8, 0);
  EXPECT_EQ(result("get_frontbuffer", {}), "0");
  // The return value is the handle that was in front before, and 0 stands for none.
  EXPECT_EQ(result("set_frontbuffer", {a->handle}), "0");
  ASSERT_NE(page_tracker_find(a), nullptr);
  EXPECT_EQ(page_tracker_find(a)->refs, 1);
  EXPECT_EQ(result("get_frontbuffer", {}), std::to_string(a->handle));
  g_announced.clear();
  EXPECT_EQ(result("set_frontbuffer", {b->handle}), std::to_string(a->handle));
  // The reference moves along with the front: the old page drops to 0 and the new one rises to 1.
  // Taking one without releasing the other would let the counts drift with each change.
  EXPECT_EQ(page_tracker_find(a)->refs, 0);
  EXPECT_EQ(page_tracker_find(b)->refs, 1);
  EXPECT_EQ(g_announced, std::vector<std::string>{std::to_string(b->handle) + ":0,0,8,8"});
  // The page already in front: returned, repainted, its count unchanged.
  g_announced.clear();
  EXPECT_EQ(result("set_frontbuffer", {b->handle}), std::to_string(b->handle));
  EXPECT_EQ(page_tracker_find(b)->refs, 1);
  EXPECT_EQ(g_announced, std::vector<std::string>{std::to_string(b->handle) + ":0,0,8,8"});
  EXPECT_TRUE(errors().empty());
  // An invalid handle leaves the front page alone and returns its handle, so the return value
  // alone does not show the failure; the message does.
  EXPECT_EQ(result("set_frontbuffer", {4242424}), std::to_string(b->handle));
  EXPECT_EQ(errors(), std::vector<std::string>{"set_frontbuffer : ページが存在しません"});
  EXPECT_EQ(screen_get_frontbuffer(), b);
}

TEST_F(PageBuiltins, ScreenShiftAndZoomSetTheView) {
  // The front page is exactly as large as the client area, which makes the origins below depend
  // only on the zoom.
  page* f = page_new_rgb(env_client_width(), env_client_height(), 0);
  screen_set_frontbuffer(f);
  result("bi_screen_shift", {5, -7});
  EXPECT_EQ(screen_view_get().shift_x, 5);
  EXPECT_EQ(screen_view_get().shift_y, -7);
  result("bi_screen_zoom", {1.0f});
  EXPECT_EQ(screen_view_get().scale_x, 1.0);
  EXPECT_EQ(screen_view_get().origin_x, 0);
  // Zooming also clears the shift set before it, so a script that wants both has to zoom first and
  // shift afterwards.
  EXPECT_EQ(screen_view_get().shift_x, 0);
  result("bi_screen_zoom", {2.0f});
  EXPECT_EQ(screen_view_get().scale_y, 2.0);
  // At twice the size the picture is 2w wide in an area of w, and centring it puts its left edge
  // at (w - 2w) / 2 = -w / 2. The destination width stays that of the client area.
  EXPECT_EQ(screen_view_get().origin_x, -env_client_width() / 2);
  EXPECT_EQ(screen_view_get().origin_y, -env_client_height() / 2);
  EXPECT_EQ(screen_view_get().dest_w, env_client_width());
  // The view and the front page are state outside the fixture, so the zoom goes back to 1 and the
  // front is cleared before the test ends.
  result("bi_screen_zoom", {1.0f});
  screen_set_frontbuffer(nullptr);
}

}  // namespace
}  // namespace bt
