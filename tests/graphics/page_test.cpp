/*
 * Checks the page module: how pages are laid out and sized, how handles and the keep flag decide
 * their lifetime, and how rectangles are clipped for drawing and copying. The pages sit in one
 * global list, so many tests judge the outcome by page_count() and by whether a handle is still
 * valid. An unkept page goes with a plain destroy or page_free_unkept(), while a kept one needs a
 * forced destroy or the cleanup at exit. Links between pages, such as alpha pages and the front
 * buffer, are checked to be cleared when their target goes.
 */
#include "gfx_test_util.h"
#include "graphics/presentation.h"
#include "host/headless/system_testing.h"
#include "host/system.h"

using namespace gfxtest;

class PageTest : public GfxTest {};

TEST_F(PageTest, PitchAndHeaders) {
  page* a = page_new_rgb(1, 1, 0);
  page* b = page_new_grey(5, 2, 0);
  page* c = page_alloc(4, -3, 1, 0);
  // Rows are padded to 4 bytes: 1 RGB pixel takes 3 bytes and gives 4, 5 grey pixels give 8, 5 RGB
  // pixels take 15 and give 16.
  EXPECT_EQ(a->pitch, 4);
  EXPECT_EQ(b->pitch, 8);
  EXPECT_EQ(page_new_rgb(5, 1, 0)->pitch, 16);
  EXPECT_EQ(c->height, 3);
  EXPECT_EQ(c->bitmap_info->header.biHeight, 3);  // bottom-up header for a negative request
  // A positive request gives a top-down header, so the header's sign is the opposite of the
  // requested one, while page->height stays positive.
  EXPECT_EQ(b->bitmap_info->header.biHeight, -2);
  EXPECT_EQ(b->bitmap_info->header.biClrUsed, 256u);
  EXPECT_EQ(b->bitmap_info->header.biBitCount, 8);
  EXPECT_EQ(a->bitmap_info->header.biBitCount, 24);
  EXPECT_EQ(a->palette, nullptr);
  // Grey ramp for grey pages, a zeroed palette for page_alloc.
  EXPECT_EQ(b->palette[200].red, 200);
  EXPECT_EQ(b->palette[200].blue, 200);
  EXPECT_EQ(c->palette[200].red, 0);
  // Pixels of every kind of new page are black.
  page* d = page_alloc_rgb(7, 9, 0);
  // The loop covers the row padding too: 21 bytes of pixels make a pitch of 24, times 9 rows.
  for (int i = 0; i < d->pitch * d->height; ++i) ASSERT_EQ(d->bits[i], 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d->bits) % 64, 0u);
  // Five pages: a, b, c, d and the unnamed 5 x 1 page made for the pitch check.
  EXPECT_EQ(page_count(), 5);
}

// A refused size still yields a usable page plus one reported error, so callers get no null. A
// 40000 x 1 page would be small in bytes, so its side length alone is refused. A negative height
// is legal elsewhere, but INT32_MIN has no positive counterpart in an int.
TEST_F(PageTest, OversizedRequestsGiveOnePixelPages) {
  struct Case {
    int w, h;
    bool is8;
  } cases[] = {
      {0, 5, false},
      {5, 0, true},
      {-4, 4, false},
      {40000, 1, false},
      {1, 40000, true},
      {32767, 32767, false},
      {0x7FFFFFFF, 0x7FFFFFFF, false},
      {5, INT32_MIN, true},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the count below belongs to this request alone.
    errors().clear();
    page* p = page_alloc(c.w, c.h, c.is8, 0);
    EXPECT_EQ(p->width, 1) << c.w << "x" << c.h;
    EXPECT_EQ(p->height, 1);
    EXPECT_EQ(errors().size(), 1u);
  }
  EXPECT_TRUE(page_size_ok(32767, 4000, false));
  // Both sides are within the limit, but 98304 bytes a row times 32767 rows is over 3.2 billion,
  // more than a signed 32-bit int holds.
  EXPECT_FALSE(page_size_ok(32767, 32767, false));
}

TEST_F(PageTest, HandlesKeepAndForce) {
  EXPECT_EQ(page_is_invalid(0), 1);
  page* a = page_new_rgb(3, 3, 1);
  page* b = page_new_rgb(3, 3, 0);
  // Copied out because the pages can't be read once destroyed.
  int ha = a->handle, hb = b->handle;
  EXPECT_NE(ha, hb);
  EXPECT_EQ(page_list_head(), b);  // new pages go to the head
  EXPECT_EQ(page_from_handle(ha), a);
  // page_destroy returns 1 when the page stays because it is kept, and 0 when it is gone or was
  // null. The second argument forces the destroy.
  EXPECT_EQ(page_destroy(a, 0), 1);
  EXPECT_EQ(page_is_invalid(ha), 0);
  EXPECT_EQ(page_destroy(a, 1), 0);
  EXPECT_EQ(page_is_invalid(ha), 1);
  EXPECT_EQ(page_destroy(b, 0), 0);
  EXPECT_EQ(page_is_invalid(hb), 1);
  EXPECT_EQ(page_destroy(nullptr, 0), 0);
  // Handles are never reused, so a stale handle stays invalid.
  page* c = page_new_rgb(3, 3, 0);
  EXPECT_NE(c->handle, ha);
  EXPECT_NE(c->handle, hb);
  EXPECT_EQ(page_is_invalid(ha), 1);
  EXPECT_EQ(page_is_invalid(12345), 1);
  EXPECT_EQ(page_is_invalid(-1), 1);
}

TEST_F(PageTest, KeepAllThenFreeUnkept) {
  page* a = page_new_rgb(2, 2, 0);
  page* b = page_new_grey(2, 2, 0);
  // Marks only the pages that exist now; c and d, made later, stay unkept and go in the second
  // sweep.
  page_keep_all();
  page_free_unkept();
  EXPECT_EQ(page_count(), 2);
  page* c = page_new_rgb(2, 2, 0);
  page* d = page_new_rgb(2, 2, 0);
  int hc = c->handle, hd = d->handle;
  page_free_unkept();
  EXPECT_EQ(page_count(), 2);
  EXPECT_EQ(page_is_invalid(hc), 1);
  EXPECT_EQ(page_is_invalid(hd), 1);
  EXPECT_EQ(page_is_invalid(a->handle), 0);
  EXPECT_EQ(page_is_invalid(b->handle), 0);
}

TEST_F(PageTest, DestroyingAnAlphaPageUnlinksItFromItsUsers) {
  page* kept = page_new_rgb(4, 4, 1);
  page* other = page_new_rgb(4, 4, 0);
  page* alpha = page_new_grey(4, 4, 0);
  kept->alpha = alpha;
  kept->owns_alpha = 1;
  other->alpha = alpha;
  // Being owned by a kept page doesn't protect an alpha page; only its own keep flag would.
  page_free_unkept();  // frees other and the unkept alpha page of the kept page
  EXPECT_EQ(page_count(), 1);
  EXPECT_EQ(kept->alpha, nullptr);
  EXPECT_EQ(kept->owns_alpha, 0);
  // Destroying a page leaves its alpha page alone, owned or not.
  page* alpha2 = page_new_grey(4, 4, 0);
  kept->alpha = alpha2;
  kept->owns_alpha = 1;
  int h2 = alpha2->handle;
  // Forced, since this page was created with keep set. The one page left afterwards is alpha2.
  EXPECT_EQ(page_destroy(kept, 1), 0);
  EXPECT_EQ(page_is_invalid(h2), 0);
  EXPECT_EQ(page_count(), 1);
}

TEST_F(PageTest, FreeAllAtExitDetachesTheFrontPageFirst) {
  page* front = page_new_rgb(4, 4, 1);
  screen_set_frontbuffer(front);
  screen_set_scale(8, 8, 2.0, 2.0);  // the view's own scaled page is a kept page too
  page_new_rgb(2, 2, 0);
  // The front page, the view's scaled page and the unkept 2 x 2 page.
  ASSERT_EQ(page_count(), 3);
  page_free_all_at_exit();
  EXPECT_EQ(screen_get_frontbuffer(), nullptr);
  EXPECT_EQ(screen_view_get().scaled, nullptr);
  EXPECT_EQ(page_count(), 0);
}

// The result is 1 with a zeroed rectangle when nothing is left, otherwise 0. For example, {95, 98,
// 10, 10} on a 100 x 100 page keeps 5 columns and 2 rows. The INT32 cases have edges that overflow
// an int if x + width is added naively.
TEST_F(PageTest, ClipRect) {
  page* p = page_new_rgb(100, 100, 0);
  struct Case {
    page_rect in, out;
    int result;
  } cases[] = {
      {{-5, 0, 10, 10}, {0, 0, 5, 10}, 0},
      {{100, 0, 10, 10}, {0, 0, 0, 0}, 1},
      {{95, 98, 10, 10}, {95, 98, 5, 2}, 0},
      {{0, -10, 10, 10}, {0, 0, 0, 0}, 1},
      {{10, 10, -3, 5}, {0, 0, 0, 0}, 1},
      {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 0, 0}, 1},
      {{INT32_MAX, 0, INT32_MAX, 5}, {0, 0, 0, 0}, 1},
      {{-10, -10, INT32_MAX, INT32_MAX}, {0, 0, 100, 100}, 0},
  };
  for (const auto& c : cases) {
    // Clipping rewrites the rectangle in place, so the case itself is left untouched.
    page_rect r = c.in;
    EXPECT_EQ(page_clip_rect(p, &r), c.result);
    EXPECT_EQ(r.x, c.out.x);
    EXPECT_EQ(r.y, c.out.y);
    EXPECT_EQ(r.width, c.out.width);
    EXPECT_EQ(r.height, c.out.height);
  }
}

// Only x and y of the destination count on input; its size is overwritten with the clipped source
// size, as the 99 x 99 case shows. There, a destination at (-4, -2) cuts 4 columns and 2 rows, so
// source {10, 5, 20, 10} becomes {14, 7, 16, 8}.
TEST_F(PageTest, ClipCopy) {
  page* src = page_new_rgb(100, 50, 0);
  page* dst = page_new_rgb(60, 40, 0);
  struct Case {
    page_rect s, d, s_out, d_out;
    int result;
  } cases[] = {
      // The source is clipped first: 7 columns from column 0 land at column 3.
      {{-3, 0, 10, 10}, {0, 0, 0, 0}, {0, 0, 7, 10}, {3, 0, 7, 10}, 0},
      // A destination point left of the page moves the source start right.
      {{10, 5, 20, 10}, {-4, -2, 99, 99}, {14, 7, 16, 8}, {0, 0, 16, 8}, 0},
      // Right and bottom edges of both pages.
      {{90, 45, 20, 20}, {55, 38, 0, 0}, {90, 45, 5, 2}, {55, 38, 5, 2}, 0},
      // Order matters: source clipped to its page before the destination's left edge moves it.
      {{-5, 0, 10, 1}, {-3, 0, 0, 0}, {0, 0, 5, 1}, {2, 0, 5, 1}, 0},
      {{0, 0, 10, 10}, {60, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
      {{0, 0, 10, 10}, {INT32_MIN, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
      {{INT32_MIN, 0, INT32_MAX, 10}, {INT32_MAX, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    page_rect s = c.s, d = c.d;
    EXPECT_EQ(page_clip_copy(src, &s, dst, &d), c.result);
    EXPECT_EQ((std::vector<int>{s.x, s.y, s.width, s.height}),
              (std::vector<int>{c.s_out.x, c.s_out.y, c.s_out.width, c.s_out.height}));
    EXPECT_EQ((std::vector<int>{d.x, d.y, d.width, d.height}),
              (std::vector<int>{c.d_out.x, c.d_out.y, c.d_out.width, c.d_out.height}));
  }
}

TEST_F(PageTest, DuplicateCopiesPixelsAndPalette) {
  // A fixed seed gives the same page on each run.
  std::mt19937 rng(7);
  page* a = random_page(rng, 13, 5, true);
  page* b = page_duplicate(a, 1);
  EXPECT_EQ(b->keep, 1);
  EXPECT_EQ(bytes_of(a), bytes_of(b));
  EXPECT_EQ(b->palette[77].green, a->palette[77].green);
}

TEST_F(PageTest, RegisterExitAddsTheHandler) {
  // Starts from an empty handler list, so the cleanup seen below comes from page_register_exit()
  // alone.
  host::reset_exit_handlers();
  page_register_exit();
  page_new_rgb(2, 2, 1);
  // Makes exit_process throw ProcessExit, so the test survives to look at the result.
  testing_support::catch_process_exit();
  try {
    host::exit_process(0);
  } catch (const testing_support::ProcessExit&) {
  }
  // The page was kept, so its absence shows that the exit handler frees kept pages too.
  EXPECT_EQ(page_count(), 0);
  // Leaves no handler behind for later tests.
  host::reset_exit_handlers();
}
