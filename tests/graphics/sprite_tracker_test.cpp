// Sprites and their trackers: the cell grid, how a change travels from page to page, the lock,
// the engine reset and shutdown, handles, and pages destroyed under sprites.
#include "sprite_test_util.h"

namespace spritetest {
namespace {

using Cells = std::vector<std::string>;

class Trackers : public SpriteTest {};

TEST_F(Trackers, CellSizeComesFromTheClientWidthAlone) {
  struct Case {
    int client_w, client_h, page_w, page_h, cell_w, cell_h, columns, rows;
  } cases[] = {
      {640, 480, 640, 480, 40, 72, 16, 7},  // not 9 rows: the height follows the width
      {800, 600, 800, 600, 50, 89, 16, 7},
      {640, 480, 641, 480, 40, 72, 17, 7},   // one pixel more is one column more
      {640, 2000, 10, 2000, 40, 72, 1, 28},  // CLIENT_HEIGHT plays no part
  };
  for (const Case& c : cases) {
    fresh(c.client_w, c.client_h);
    int32_t cw = 0, ch = 0;
    page_tracker_cell_size(&cw, &ch);
    EXPECT_EQ(cw, c.cell_w);
    EXPECT_EQ(ch, c.cell_h);
    page* dest = page_new_rgb(c.page_w, c.page_h, 0);
    sprite_new(page_new_rgb(1, 1, 0), 0, 0, 1, 1, dest);
    page_tracker* t = page_tracker_find(dest);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columns, c.columns) << c.page_w;
    EXPECT_EQ(t->rows, c.rows) << c.page_h;
    EXPECT_EQ(t->refs, 1);
  }
}

TEST_F(Trackers, RectanglesMarkTheCellsTheyTouchClippedToTheGrid) {
  page* dest = page_new_rgb(640, 480, 0);
  sprite_new(page_new_rgb(1, 1, 0), 0, 0, 1, 1, dest);
  page_tracker* t = page_tracker_find(dest);
  struct Case {
    page_rect r;
    Cells want;
  } cases[] = {
      {{-5, -5, 10, 10}, {"0,0"}},               // negative corners start at cell 0
      {{600, 400, 100, 100}, {"15,5", "15,6"}},  // past the page: up to the last cell
      {{39, 71, 2, 2}, {"0,0", "1,0", "0,1", "1,1"}},
      {{40, 0, 40, 72}, {"1,0"}},  // exactly one cell
      {{0, 0, 0, 0}, {"0,0"}},     // (0 - 1) / 40 cuts towards zero
      {{100, 100, -50, 10}, {}},   // a negative width marks nothing
      {{-100, 0, 50, 10}, {}},     // wholly left of the page
  };
  for (const Case& c : cases) {
    clear_cells(t);
    page_invalidate(dest, &c.r);
    EXPECT_EQ(cells(t), c.want) << c.r.x << "," << c.r.y << " " << c.r.width << "x" << c.r.height;
    EXPECT_EQ(t->dirty, 1);
  }
  clear_cells(t);
  page_rect huge = {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  page_invalidate(dest, &huge);
  EXPECT_EQ(cells(t), Cells{"0,0"});  // ends at -2, which cuts towards zero into cell 0
  page_rect all = {0, 0, 9999, 9999};
  page_invalidate(dest, &all);
  EXPECT_EQ(cells(t).size(), 112u);
}

TEST_F(Trackers, AChangeTravelsThroughPagesShownOnPages) {
  page* front = front_page(640, 480);
  page* mid = page_new_rgb(200, 200, 0);
  page* inner = page_new_rgb(100, 100, 0);
  sprite_new(page_new_rgb(1, 1, 0), 0, 0, 1, 1, inner);  // inner is a canvas too
  sprite* on_mid = sprite_new(inner, 0, 0, 100, 100, mid);
  on_mid->x = 50;
  on_mid->y = 20;
  sprite* on_front = sprite_new(mid, 0, 0, 200, 200, front);
  on_front->x = 100;
  on_front->y = 200;
  for (page_tracker* t = page_tracker_list_head(); t; t = t->next) clear_cells(t);
  page_rect r = {0, 0, 10, 10};
  page_invalidate(inner, &r);
  EXPECT_EQ(cells(page_tracker_find(inner)), Cells{"0,0"});
  EXPECT_EQ(cells(page_tracker_find(mid)), Cells{"1,0"});    // at (50, 20)
  EXPECT_EQ(cells(page_tracker_find(front)), Cells{"3,3"});  // at (150, 220)

  // The rectangle is moved by the shown rectangle's offset and not cut to it.
  on_front->src_x = 60;
  for (page_tracker* t = page_tracker_list_head(); t; t = t->next) clear_cells(t);
  page_rect left_of_shown = {0, 0, 5, 5};
  page_invalidate(mid, &left_of_shown);
  EXPECT_EQ(cells(page_tracker_find(front)), Cells{"1,2"});  // 100 - 60 = 40, 200

  // Hidden sprites pass changes on; an alpha page passes on like its page.
  on_front->hide = -1;
  page* a = alpha_of_value(mid, 0);
  clear_cells(page_tracker_find(front));
  page_invalidate(a, &r);
  EXPECT_EQ(cells(page_tracker_find(front)), Cells{"1,2"});
}

TEST_F(Trackers, ChangingATransformedSpritesSourceMarksItsWholePage) {
  page* front = front_page(640, 480);
  page* src = page_new_rgb(50, 50, 0);
  sprite* s = sprite_new(src, 0, 0, 50, 50, front);
  s->transform = 1;
  s->x = s->y = 300;
  s->xf_stamp = 77;
  page_tracker* t = page_tracker_find(front);
  clear_cells(t);
  page_rect r = {0, 0, 1, 1};
  page_invalidate(src, &r);
  EXPECT_EQ(cells(t).size(), 112u);
  EXPECT_EQ(s->xf_stamp, 0);
  // A change of its transformed image lands at the image's place.
  sprite_render_frame();
  ASSERT_NE(s->xf_page, nullptr);
  clear_cells(t);
  page_rect corner = {0, 0, 1, 1};
  page_invalidate(s->xf_page, &corner);
  int32_t cw = 0, ch = 0;
  page_tracker_cell_size(&cw, &ch);
  EXPECT_EQ(cells(t), Cells{std::to_string(s->xf_x / cw) + "," + std::to_string(s->xf_y / ch)});
}

TEST_F(Trackers, TheLockRecordsNothingAndTheChangesStayUnpainted) {
  page* front = front_page(640, 480, 0x000000);
  page* src = solid(20, 20, 0xFF0000);
  sprite* s = show(src, front, 10, 10);
  sprite_render_frame();
  ASSERT_EQ(get(front, 15, 15), 0xFF0000u);
  static int watched;
  watched = 0;
  page_invalidate_watch([](page*, const page_rect*) { ++watched; });
  sprite_lock_set(1);
  EXPECT_EQ(frame_gate(1), 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) set(src, x, y, 0x00FF00);
  page_rect all = {0, 0, 20, 20};
  page_invalidate(src, &all);
  EXPECT_EQ(watched, 0);
  EXPECT_EQ(page_tracker_find(front)->dirty, 0);
  sprite_lock_set(-1);  // negative counts as in force too
  page_invalidate(src, &all);
  EXPECT_EQ(watched, 0);
  sprite_lock_set(0);
  sprite_render_frame();
  EXPECT_EQ(get(front, 15, 15), 0xFF0000u);  // lost until something announces it again
  page_invalidate(src, &all);
  EXPECT_EQ(watched, 2);  // the source, then the front page it is shown on
  sprite_render_frame();
  EXPECT_EQ(get(front, 15, 15), 0x00FF00u);
  (void)s;
}

TEST_F(Trackers, TheEngineResetKeepsPermanentSpritesParkedAndTracksTheFrontPage) {
  page* front = solid(640, 480, 0, 1);
  screen_set_frontbuffer(front);
  page* kept_src = solid(100, 100, 0x123456);
  sprite* kept = show(kept_src, front, 10, 10);
  kept->level = 40;
  kept->move_state = 1;
  kept->anim_state = 2;
  kept->hide = -3;
  page* xf_src = solid(100, 100, 0x654321);
  sprite* turned = show(xf_src, front, 300, 200);
  turned->transform = 1;
  sprite_render_frame();
  ASSERT_NE(turned->xf_page, nullptr);
  const int xf_w = turned->xf_width, xf_h = turned->xf_height;
  sprite_mark_all_permanent();
  page_keep_all();
  // Made after the initial script: neither the sprite nor its pages are kept.
  page* loose_src = solid(10, 10, 0xFFFFFF);
  int loose_handle = sprite_new(loose_src, 0, 0, 10, 10, page_new_rgb(30, 30, 0))->handle;
  const int loose_page = loose_src->handle;
  sprite_lock_set(3);
  sprite_reset_all();
  EXPECT_EQ(sprite_lock_count(), 0);
  EXPECT_EQ(sprite_count(), 2);
  EXPECT_EQ(sprite_is_invalid(loose_handle), 1);
  EXPECT_EQ(page_is_invalid(loose_page), 1);
  EXPECT_EQ(kept->x, SPRITE_PARKED);
  EXPECT_EQ(kept->y, SPRITE_PARKED);
  EXPECT_EQ(kept->move_state, 0);
  EXPECT_EQ(kept->anim_state, 0);
  EXPECT_EQ(kept->hide, 0);
  EXPECT_EQ(kept->level, 40);  // level and tables are kept
  EXPECT_EQ(turned->xf_page, nullptr);
  EXPECT_EQ(turned->xf_x, SPRITE_PARKED - xf_w / 2);
  EXPECT_EQ(turned->xf_y, SPRITE_PARKED - xf_h / 2);
  EXPECT_NE(page_tracker_find(front), nullptr);
  // The front page without a tracker gets one again.
  page_tracker_free(page_tracker_find(front));
  sprite_reset_all();
  ASSERT_NE(page_tracker_find(front), nullptr);
  EXPECT_EQ(page_tracker_find(front)->refs, 1);

  sprite_free_all();
  EXPECT_EQ(sprite_count(), 0);
  EXPECT_EQ(page_tracker_count(), 0);
}

TEST_F(Trackers, HandlesAndListsFollowTheSprites) {
  page* front = front_page(640, 480);
  page* src = page_new_rgb(10, 10, 0);
  EXPECT_EQ(sprite_is_invalid(0), 1);
  sprite* a = sprite_new(src, 0, 0, 10, 10, front);
  sprite* b = sprite_new(src, 0, 0, 10, 10, front);
  EXPECT_EQ(sprite_list_head(), b);  // newest first
  EXPECT_EQ(sprite_list_tail(), a);
  EXPECT_NE(a->handle, b->handle);
  EXPECT_EQ(page_is_invalid(a->handle), 1);  // page and sprite handles never meet
  EXPECT_EQ(a->x, SPRITE_PARKED);
  EXPECT_EQ(a->group, a);
  EXPECT_EQ(a->xscale, 1.0f);
  EXPECT_EQ(sprite_page_in_use(src), 1);
  EXPECT_EQ(sprite_page_in_use(front), 0);
  EXPECT_EQ(page_tracker_find(front)->refs, 3);  // two sprites and the front page
  const int h = a->handle;
  sprite_destroy(a);
  EXPECT_EQ(sprite_is_invalid(h), 1);
  EXPECT_EQ(sprite_from_handle(b->handle), b);
  EXPECT_EQ(page_tracker_find(front)->refs, 2);
  b->permanent = 1;
  sprite_destroy(b);
  EXPECT_EQ(sprite_count(), 1);  // permanent sprites stay

  // A tracker no sprite needs goes at the end of the next pass.
  page* canvas = page_new_rgb(50, 50, 0);
  sprite* c = sprite_new(src, 0, 0, 10, 10, canvas);
  const int trackers = page_tracker_count();
  sprite_destroy(c);
  EXPECT_EQ(page_tracker_count(), trackers);
  sprite_render_frame();
  EXPECT_EQ(page_tracker_count(), trackers - 1);
  EXPECT_EQ(page_tracker_find(canvas), nullptr);
}

TEST_F(Trackers, AChainBackToItsStartEnds) {
  page* a = page_new_rgb(100, 100, 0);
  page* b = page_new_rgb(100, 100, 0);
  sprite* ab = sprite_new(a, 0, 0, 100, 100, b);
  sprite* ba = sprite_new(b, 0, 0, 100, 100, a);
  ab->x = ab->y = ba->x = ba->y = 0;
  page_rect r = {0, 0, 10, 10};
  page_invalidate(a, &r);
  EXPECT_EQ(cells(page_tracker_find(a)), Cells{"0,0"});
  EXPECT_EQ(cells(page_tracker_find(b)), Cells{"0,0"});
  sprite_render_frame();  // draws each onto the other without end of recursion
}

TEST_F(Trackers, PagesDestroyedUnderSpritesLeaveNothingDangling) {
  page* front = front_page(640, 480, 0x0000FF);
  page* src = solid(40, 40, 0xFF0000);
  page* canvas = solid(100, 100, 0x00FF00);
  sprite* on_canvas = show(src, canvas, 0, 0);
  sprite* shown = show(canvas, front, 0, 0);
  sprite_render_frame();
  ASSERT_EQ(get(front, 5, 5), 0xFF0000u);
  page_destroy(src, 1);
  EXPECT_EQ(on_canvas->source, nullptr);
  page_destroy(canvas, 1);
  EXPECT_EQ(shown->source, nullptr);
  EXPECT_EQ(on_canvas->dest, nullptr);
  EXPECT_EQ(page_tracker_find(canvas), nullptr);
  page_rect all = {0, 0, 640, 480};
  page_invalidate(front, &all);
  sprite_render_frame();  // nothing left to draw: the page keeps its pixels
  EXPECT_EQ(get(front, 5, 5), 0xFF0000u);
  sprite_destroy(on_canvas);
  sprite_destroy(shown);
  EXPECT_EQ(page_tracker_find(front)->refs, 1);
  page_destroy(front, 1);
  EXPECT_EQ(screen_get_frontbuffer(), nullptr);
  EXPECT_EQ(page_tracker_find(front), nullptr);
  sprite_render_frame();
  sprite_reset_all();  // no front page: no tracker made
  EXPECT_EQ(page_tracker_count(), 0);
}

}  // namespace
}  // namespace spritetest
