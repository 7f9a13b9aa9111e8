// Sprite builtins. Each validates its sprite by walking the sprite list and reports a handle that
// is not a live sprite with its own message; motions and animations set up here run in the
// compositor's passes, and the waits only watch their states.
#include "graphics/sprite_builtins.h"

#include <string>

#include "graphics/compositor.h"
#include "graphics/page.h"
#include "graphics/pic_cache.h"
#include "graphics/pic_readers.h"
#include "graphics/pixel_ops.h"
#include "graphics/presentation.h"
#include "graphics/sprite.h"
#include "vm/clock.h"
#include "vm/error.h"
#include "vm/thread.h"

namespace {

// Translates script calls into changes of sprite records and pushes a result for the script. A
// typical handler resolves the handle in argument 1, pushes a neutral value if that fails, writes
// the sprite's fields and, where the picture changes at once, calls mark so that the canvases are
// repainted. Animations, fades and scalings are stored as a table of entries with a start time and
// an index of -1, which stands before the first entry. The wait handlers push nothing while they
// suspend and finish once the state is no longer 1. kTable binds the script names to the handlers.
constexpr uint32_t kDurationBits = 0x84FFFFFFu;
// A move's time word carries both parts and the masks do not overlap: 0x080003E8 gives a duration
// of 0x3E8 = 1000 ms and the easing bits 0x08000000. Bit 31 belongs to the duration mask, so a
// negative word keeps its sign in move_time.
constexpr uint32_t kEasingBits = 0x78000000u;

// Positions and distances are 32-bit sums that wrap, as the script's own arithmetic does.
int32_t wrap_add(int32_t a, int32_t b) {
  // The sum is formed in unsigned arithmetic because signed overflow is undefined in C++;
  // 2147483647 + 1 becomes -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Pushes the result of a finished call and returns 0 for "finished". Handlers without a value of
// their own still push 0, so a script call leaves one result on error paths too.
int done(int32_t result = 0) {
  vm_push_int(result);
  return 0;
}

// The sprite of argument k, or null after the report.
sprite* sprite_arg(const vm_call& c, int k, const char* message) {
  sprite* s = sprite_from_handle(c.int_arg(k));
  if (!s) vm_script_error_text(message);
  return s;
}

page* page_arg(const vm_call& c, int k, const char* message) {
  page* p = page_from_handle(c.int_arg(k));
  if (!p) vm_script_error_text(message);
  return p;
}

// The sprite's current area on its source, or its transformed image.
void mark(sprite* s) {
  // The change is announced on the page the sprite shows, not on its destination; page_invalidate
  // finds the way from there. Other sprites that show the same page are therefore told as well.
  if (s->transform) {
    page_rect r = {0, 0, s->xf_width, s->xf_height};
    page_invalidate(s->xf_page, &r);
  } else {
    page_rect r = {s->src_x, s->src_y, s->width, s->height};
    page_invalidate(s->source, &r);
  }
}

// ---- creation ----

// The rectangle and destination of both creation builtins; false after a bad destination.
bool creation_frame(const vm_call& c, const page* source, page_rect* r, page** dest) {
  // Arguments count from 1 and the first is the page or file, so 5 arguments mean a full rectangle
  // and 6 add the destination. With 2 to 4 the callers have already reported the count, and the
  // whole page is used.
  if (c.argc >= 5) {
    *r = {c.int_arg(2), c.int_arg(3), c.int_arg(4), c.int_arg(5)};
  } else {
    *r = {0, 0, source->width, source->height};
  }
  if (c.argc >= 6) {
    *dest = page_from_handle(c.int_arg(6));
    if (!*dest) {
      vm_script_error_text("sprite_create : 転送先ページが存在しません");
      return false;
    }
  } else {
    *dest = screen_get_frontbuffer();
  }
  return true;
}

sprite* create(const vm_call& c) {
  page* source = page_arg(c, 1, "sprite_create : ページが存在しません");
  if (!source) return nullptr;
  if (c.argc != 1 && c.argc != 5 && c.argc != 6)
    vm_script_error_text(
        "sprite_create : パラメータは１個か５個か６個(_no, _x, _y, _xl, _y, _topage)のどれかにして下さい");
  page_rect r;
  page* dest;
  if (!creation_frame(c, source, &r, &dest)) return nullptr;
  if (r.width <= 0 || r.height <= 0) {
    vm_script_error_text("sprite_create : 大きさが０以下のスプライトは作成できません");
    // The call goes on after the report with the bad side raised to 1, so a 0 x 20 request gives a
    // 1 x 20 sprite.
    if (r.width <= 0) r.width = 1;
    if (r.height <= 0) r.height = 1;
  }
  return sprite_new(source, r.x, r.y, r.width, r.height, dest);
}

// A found picture loaded into a new page; a missing one is reported and searched for again
// (the report's Retry), or, in release mode, stands in as a 1 x 1 page.
page* load_picture(const std::string& name) {
  std::string file;
  // pic_find returns 0 when it has found the picture and filled in `file`. The loop searches again
  // after each report, so a file put in place in the meantime is picked up.
  while (pic_find(name.c_str(), &file) != 0) {
    if (vm_error_silent_get() == 1)
      return pic_name_is_alpha(name.c_str()) ? page_new_grey(1, 1, 0) : page_new_rgb(1, 1, 0);
    vm_script_error("sprite_create_file : ファイル[%s]が存在しません", name.c_str());
  }
  return pic_load(file.c_str());
}

void destroy_with_alpha(page* p) {
  if (!p) return;
  if (p->alpha) page_destroy(p->alpha, 0);
  page_destroy(p, 0);
}

sprite* create_file(const vm_call& c) {
  const std::string name(c.text_arg(1));
  page* picture = load_picture(name);
  if (c.argc != 1 && c.argc != 5 && c.argc != 6)
    vm_script_error_text(
        "sprite_create_file : パラメータは１個か５個か６個(_file, _x, _y, _xl, _yl, _topage)のどれかにして下さい");
  page_rect r;
  page* dest;
  // No sprite holds the picture until sprite_new below, so each early return from here on has to
  // destroy it.
  if (!creation_frame(c, picture, &r, &dest)) {
    destroy_with_alpha(picture);
    return nullptr;
  }
  // The companion is looked up under the base name plus an underscore and supplies the alpha page.
  // Not finding one is no error: the picture keeps whatever alpha it was loaded with.
  const std::string companion = pic_base_name(name.c_str()) + "_";
  std::string file;
  if (pic_find(companion.c_str(), &file) == 0) {
    page* a = pic_load(file.c_str());
    // Cleared only when both checks pass: the page must be 8-bit and have exactly the picture's
    // width and height, since the two are used pixel for pixel.
    bool refused = true;
    if (!a->is_8bit)
      vm_script_error("sprite_create_file : ファイル[%s]は8ビットでは有りません",
                      companion.c_str());
    else if (a->width != picture->width || a->height != picture->height)
      vm_script_error_text("sprite_create_file : ページの大きさをそろえる必要が有ります。");
    else
      refused = false;
    if (refused) {
      page_destroy(a, 0);
      destroy_with_alpha(picture);
      return nullptr;
    }
    // The companion takes precedence over an alpha page the picture already has. The old one is
    // destroyed only if the picture owns it; a shared one is merely let go.
    if (picture->alpha && picture->owns_alpha) page_destroy(picture->alpha, 0);
    picture->alpha = a;
    picture->owns_alpha = 1;
  }
  sprite* s = sprite_new(picture, r.x, r.y, r.width, r.height, dest);
  // The picture was loaded for this sprite alone, so releasing the sprite also destroys the page.
  s->auto_release = 1;
  return s;
}

int bi_sprite_create(const vm_call& c) {
  sprite* s = create(c);
  return done(s ? s->handle : 0);
}

int bi_sprite_create_file(const vm_call& c) {
  sprite* s = create_file(c);
  return done(s ? s->handle : 0);
}

int bi_sprite_create_transform(const vm_call& c) {
  sprite* s = create(c);
  // sprite_new leaves xf_stamp at 0, which already marks the transformed image as not yet built.
  if (s) s->transform = 1;
  return done(s ? s->handle : 0);
}

int bi_sprite_create_file_transform(const vm_call& c) {
  sprite* s = create_file(c);
  if (!s) return done(0);
  s->transform = 1;
  page* p = s->source;
  if (p && !p->alpha) {
    // The rotation needs an alpha page to leave the square's corners out: all opaque.
    p->alpha = page_new_grey(p->width, p->height, 0);
    p->owns_alpha = 1;
  }
  return done(s->handle);
}

// ---- shape, drawing and release ----

int bi_sprite_clip(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_clip: スプライトが存在しません");
  if (!s) return done();
  // These overwrite the shown rectangle but not home_x and home_y, which keep the values from
  // creation.
  s->src_x = c.int_arg(2);
  s->src_y = c.int_arg(3);
  s->width = c.int_arg(4);
  s->height = c.int_arg(5);
  if (s->width <= 0 || s->height <= 0)
    vm_script_error_text("sprite_create : 大きさが０以下のスプライトは作成できません");
  mark(s);
  return done();
}

int bi_sprite_paste(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_paste : スプライトが存在しません");
  if (!s) return done();
  page* to = page_arg(c, 2, "sprite_paste : 出力先ページが存在しません");
  if (!to) return done();
  // A running move is brought up to date first, so that a paste without coordinates uses the
  // present position. A stale transformed image is then rebuilt, because its size and corner are
  // read below.
  sprite_update_move(s);
  if (s->transform && s->xf_stamp == 0) sprite_update(s);
  // 64 bits: a position far off the page must clip to nothing, not overflow.
  int64_t x, y;
  if (c.argc >= 4) {
    x = c.int_arg(3);
    y = c.int_arg(4);
    // The script gives the centre of a transformed sprite: at x = 100 with a 60 wide image the
    // left edge is 100 - 30 = 70. A plain sprite takes the coordinates as its top-left corner.
    if (s->transform) {
      x -= s->xf_width / 2;
      y -= s->xf_height / 2;
    }
  } else if (s->transform) {
    x = s->xf_x;
    y = s->xf_y;
  } else {
    x = s->x;
    y = s->y;
  }
  // Tested only after the updates above, since the transformed image may not exist before
  // sprite_update has run.
  if (s->hide != 0 || s->level == 255 || (s->transform && !s->xf_page)) return done();
  page* from;
  page_rect src;
  if (s->transform) {
    from = s->xf_page;
    src = {0, 0, s->xf_width, s->xf_height};
  } else {
    from = s->source;
    src = {s->src_x, s->src_y, s->width, s->height};
    // page_clip_rect trims src to the source page and returns non-zero when nothing of it is left.
    if (!from || page_clip_rect(from, &src)) return done();
  }
  int64_t left = x, top = y, w = src.width, h = src.height;
  int64_t sx = src.x, sy = src.y;
  // What sticks out on the left or top is skipped in the source as well. With x = -10, sx = 0 and
  // w = 50, sx becomes 10, w becomes 40 and left becomes 0. The right and bottom edges only need
  // the size cut.
  if (left < 0) {
    sx -= left;
    w += left;
    left = 0;
  }
  if (top < 0) {
    sy -= top;
    h += top;
    top = 0;
  }
  if (left + w > to->width) w = to->width - left;
  if (top + h > to->height) h = to->height - top;
  if (w <= 0 || h <= 0) return done();
  // After clipping, the values lie within the bounds of real pages, so narrowing them back to 32
  // bits loses nothing.
  src.x = static_cast<int32_t>(sx);
  src.y = static_cast<int32_t>(sy);
  src.width = static_cast<int32_t>(w);
  src.height = static_cast<int32_t>(h);
  page_rect dst = {static_cast<int32_t>(left), static_cast<int32_t>(top), src.width, src.height};
  sprite_blit(from, &src, to, &dst, s->level);
  page_invalidate(to, &dst);
  return done();
}

int bi_sprite_release(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_release : スプライトが存在しません");
  if (!s) return done();
  // Copied now because sprite_destroy deletes s, and all three values are needed afterwards.
  const int32_t handle = s->handle;
  const bool auto_release = s->auto_release != 0;
  page* source = s->source;
  // Must come before the destroy: the change reaches the destination through the sprites still in
  // the list, and this one has to be among them for its area to be repainted.
  mark(s);
  sprite_destroy(s);
  // A permanent sprite is still in the list at this point and still shows its source, so the page
  // is destroyed only when the handle no longer resolves. The alpha page goes first, while source
  // can still be read.
  if (auto_release && sprite_is_invalid(handle) && source) {
    page* alpha = source->alpha;
    if (alpha) page_destroy(alpha, 0);
    page_destroy(source, 0);
  }
  return done();
}

int bi_sprite_page_auto_release(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_page_auto_release : スプライトが存在しません");
  if (s) s->auto_release = 1;
  return done();
}

// ---- moves and waits ----

int bi_sprite_move(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_move : スプライトが存在しません");
  if (!s) return done();
  int32_t from_x = s->x, from_y = s->y;
  // An immediate move not yet landed: the next one starts from its target, so they chain.
  if (s->move_state != 0 && s->move_time == 0) {
    from_x = wrap_add(s->move_from_x, s->move_dx);
    from_y = wrap_add(s->move_from_y, s->move_dy);
  }
  // Announces the area the sprite covers now, before the new motion is written, so that the place
  // it leaves is repainted.
  mark(s);
  s->move_dx = wrap_sub(c.int_arg(2), from_x);
  s->move_dy = wrap_sub(c.int_arg(3), from_y);
  if (c.argc >= 4) {
    const uint32_t word = static_cast<uint32_t>(c.int_arg(4));
    s->move_time = static_cast<int32_t>(word & kDurationBits);
    s->move_easing = word & kEasingBits;
  } else {
    s->move_time = 0;
    s->move_easing = 0;
  }
  s->move_state = 1;
  s->move_from_x = from_x;
  s->move_from_y = from_y;
  s->move_start = vm_time_now();
  return done();
}

// A wait: suspends (non-zero) while `running` says so, with the frame's deadline one
// millisecond on; ends at once on the main thread while the sprite lock is in force.
int wait_while(bool running) {
  // The handlers keep no progress of their own: each call looks up the sprite and tests its state
  // afresh. A sprite that has been destroyed in the meantime gives running = false after the
  // report, so the wait ends instead of hanging.
  vm_frame* f = vm_frame_current();
  const vm_thread* t = vm_thread_current();
  if (running && !(t->id == 0 && sprite_lock_count() != 0)) {
    // The sum is unsigned so that the clock may wrap.
    f->wait_deadline =
        vm_deadline_at(static_cast<int32_t>(static_cast<uint32_t>(vm_time_now()) + 1u));
    // Nothing is pushed here; the result follows only from the call that ends the wait.
    return 1;
  }
  f->wait_deadline = 0;
  return done();
}

int bi_sprite_move_wait(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_move_wait : スプライトが存在しません");
  return wait_while(s && s->move_state == 1);
}

int bi_sprite_animate_wait(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_animate_wait : スプライトが存在しません");
  return wait_while(s && s->anim_state == 1);
}

int bi_sprite_alfa_wait(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_alfa_wait : スプライトが存在しません");
  return wait_while(s && s->alfa_state == 1);
}

// ---- frame animations ----

// Stores (frame, ms) pairs from argument 2 on into the table from entry `at`, then a final frame
// (frame, -1) when one argument is left. Returns the index after the last entry, or -1 after the
// too-many report: a pair that fills entry 63 leaves no room and refuses the call.
int store_frames(const vm_call& c, sprite* s, int at, bool limited, const char* too_many) {
  // Argument 1 is the sprite, so argc - 1 values remain: with argc = 6 the five values make two
  // pairs and one final frame.
  const int pairs = (c.argc - 1) / 2;
  int k = 2;
  for (int i = 0; i < pairs; ++i, k += 2) {
    if (at >= SPRITE_ANIM_MAX) {
      vm_script_error_text(too_many);
      return -1;
    }
    s->anim[at++] = {c.int_arg(k), c.int_arg(k + 1)};
    // The limited form stops pairs at 63 entries, but a final frame may still take entry 63. The
    // unlimited form lets pairs fill all 64. Refused calls return before the caller updates
    // anim_count.
    if (limited && at == SPRITE_ANIM_MAX) {
      vm_script_error_text(too_many);
      return -1;
    }
  }
  if ((c.argc - 1) % 2 == 1) {
    if (at >= SPRITE_ANIM_MAX) {
      vm_script_error_text(too_many);
      return -1;
    }
    s->anim[at++] = {c.int_arg(k), -1};
  }
  return at;
}

void start_frames(sprite* s, int32_t start) {
  s->anim_state = 1;
  s->catch_up = 1;
  s->anim_time = 0;
  // The index stands before entry 0, so the first step of the animation enters that entry, counted
  // from `start`. A start in the past makes it skip ahead.
  s->anim_index = -1;
  s->anim_start = start;
}

// Unlike mark, announces the source frame even for a transformed sprite.
void mark_source(sprite* s) {
  page_rect r = {s->src_x, s->src_y, s->width, s->height};
  page_invalidate(s->source, &r);
}

int bi_sprite_animate_define(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_animate_define : スプライトが存在しません");
  if (!s) return done();
  if (c.argc <= 1) {
    // Stops on the frame it shows.
    s->anim_state = 0;
    // A count of 0 also matters to sprite_animate_add, which starts the animation anew when it
    // finds the table empty.
    s->anim_count = 0;
    s->anim_index = 0;
    return done();
  }
  const int n = store_frames(c, s, 0, true, "sprite_animate_define : アニメデータが多すぎです！");
  if (n < 0) return done();
  s->anim_count = n;
  start_frames(s, vm_time_now());
  if (n == 1) mark_source(s);
  return done();
}

int bi_sprite_animate_add(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_animate_add : スプライトが存在しません");
  if (!s || c.argc < 3) return done();
  const int before = s->anim_count;
  // New entries go behind the existing ones, so a refused call leaves the first `before` entries
  // and the count as they were.
  const int n = store_frames(c, s, before, true, "sprite_animate_add : アニメデータが多すぎです！");
  if (n < 0) return done();
  s->anim_count = n;
  // Only an empty table is started. Otherwise index and start time stay untouched and the
  // animation runs on into the added entries.
  if (before == 0) start_frames(s, vm_time_now());
  return done();
}

// The clock's phase for a table whose pairs last `period` ms in all: every sprite started with
// the same period runs in step.
int32_t phase_start(int64_t period) {
  // Avoids a division by zero when all durations are 0. Otherwise the result is the last multiple
  // of the period that is not after now: with a period of 400, starts at 1050 and at 1190 both
  // give 800.
  if (period == 0) period = 1;
  const int64_t now = vm_time_now();
  return static_cast<int32_t>(period * (now / period));
}

int bi_sprite_animate_define_sync(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_animate_define : スプライトが存在しません");
  if (!s || c.argc < 3) return done();
  const int n = store_frames(c, s, 0, false, "sprite_animate_define : アニメデータが多すぎです！");
  if (n < 0) return done();
  int64_t period = 0;
  // The durations are arguments 3, 5, 7 and so on. A final single frame has none and is left out
  // of the period. The sum is 64 bits wide because many int durations can exceed 32.
  for (int i = 0; i < (c.argc - 1) / 2; ++i) period += c.int_arg(3 + 2 * i);
  s->anim_count = n;
  start_frames(s, phase_start(period));
  return done();
}

// ---- transparency ----

// (level, ms) pairs, a final level, and the closing entry after the last; 31 entries at most.
bool store_levels(const vm_call& c, sprite* s) {
  const int pairs = (c.argc - 1) / 2;
  const int count = pairs + (c.argc - 1) % 2;
  // One slot is kept back for the closing entry: 31 entries fill indices 0 to 30 and the closing
  // one takes index 31, the last in the table.
  if (count > SPRITE_ALFA_MAX - 1) {
    vm_script_error_text("sprite_alfa_define : アニメデータが多すぎです！");
    return false;
  }
  int k = 2;
  for (int i = 0; i < pairs; ++i, k += 2) s->alfa[i] = {c.int_arg(k), c.int_arg(k + 1)};
  if (count > pairs) s->alfa[pairs] = {c.int_arg(k), -1};
  // Repeats the last level with -1, so the table ends in a held entry even when the script gave
  // only pairs. The callers ensure argc >= 3, hence count is at least 1 and count - 1 is a valid
  // index. Values 1 to 3 after the sprite give count = 2 and a closing entry at index 2.
  s->alfa[count] = {s->alfa[count - 1].level, -1};
  s->alfa_count = count;
  return true;
}

void start_levels(sprite* s, int32_t start) {
  // The fade begins at the level shown now, so a new definition in the middle of a fade continues
  // without a jump.
  s->alfa_from = s->level;
  s->alfa_state = 1;
  s->catch_up = 1;
  s->alfa_time = 0;
  s->alfa_index = -1;
  s->alfa_start = start;
}

int bi_sprite_alfa_define(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_alfa_define : スプライトが存在しません");
  if (!s || c.argc < 3 || !store_levels(c, s)) return done();
  start_levels(s, vm_time_now());
  return done();
}

int bi_sprite_alfa_define_sync(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_alfa_define : スプライトが存在しません");
  if (!s || c.argc < 3 || !store_levels(c, s)) return done();
  int64_t period = 0;
  for (int i = 0; i < (c.argc - 1) / 2; ++i) period += c.int_arg(3 + 2 * i);
  start_levels(s, phase_start(period));
  return done();
}

int bi_sprite_alfa_set(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_alfa_set : スプライトが存在しません");
  if (!s) return done();
  const int32_t level = c.int_arg(2);
  const int32_t ms = c.int_arg(3);
  s->alfa[0] = {level, ms};
  s->alfa[1] = {level, -1};
  s->alfa_count = 2;
  if (ms != 0) {
    start_levels(s, vm_time_now());
  } else {
    // Without a duration the level applies at once. State 0 cancels a running fade and ends any
    // sprite_alfa_wait on it, and mark requests the repaint.
    s->level = level;
    s->alfa_state = 0;
    mark(s);
  }
  return done();
}

int bi_sprite_tl_set(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_tl_set : スプライトが存在しません");
  if (!s) return done();
  const int32_t level = c.int_arg(2);
  s->alfa[0] = {level, -1};
  s->alfa[1] = {level, -1};
  s->alfa_count = 1;
  s->catch_up = 1;
  s->alfa_time = 0;
  s->alfa_index = -1;
  return done();
}

// ---- stacking ----

enum class Stack { low, high, low_single, high_single };

int restack(const vm_call& c, Stack how, const char* first, const char* second) {
  sprite* s = sprite_arg(c, 1, first);
  if (!s) return done();
  sprite* ref = nullptr;
  if (c.argc >= 2) {
    ref = sprite_arg(c, 2, second);
    if (!ref) return done();
    // Taking s out of the list would also remove the reference it is to be placed against.
    if (ref == s) return done();  // restacking a sprite against itself is not supported
  }
  // Taken out before the group is searched, so if s stood among the group's members the walks
  // below pass straight over the closed gap.
  sprite_list_take(s);
  if (!ref) {
    if (how == Stack::low || how == Stack::low_single)
      sprite_list_put_under(s, nullptr);
    else
      sprite_list_put_over(s, nullptr);
  } else {
    sprite* at = ref;
    switch (how) {
      // Walks to the oldest neighbour of the same group, so s lands below the whole run and not
      // between its members. With ref = A and A, B of one group followed by C, s goes between B
      // and C. The walk stops at the first foreign sprite, even if more members lie beyond it.
      case Stack::low:
        while (at->next && at->next->group == ref->group) at = at->next;
        sprite_list_put_under(s, at);
        break;
      case Stack::high:
        while (at->prev && at->prev->group == ref->group) at = at->prev;
        sprite_list_put_over(s, at);
        break;
      case Stack::low_single:
        sprite_list_put_under(s, ref);
        break;
      case Stack::high_single:
        sprite_list_put_over(s, ref);
        break;
    }
    // Joining the group makes later calls treat both sprites as one block. The single variants
    // join it too; they differ only in where s is placed. Without a reference s keeps its group.
    s->group = ref->group;
  }
  mark(s);
  return done();
}

int bi_sprite_priority_low(const vm_call& c) {
  return restack(c, Stack::low, "sprite_priority_low : 第１パラメータのスプライトが存在しません",
                 "sprite_priority_low : 第２パラメータのスプライトが存在しません");
}
int bi_sprite_priority_high(const vm_call& c) {
  return restack(c, Stack::high, "sprite_priority_high : 第１パラメータのスプライトが存在しません",
                 "sprite_priority_high : 第２パラメータのスプライトが存在しません");
}
int bi_sprite_priority_low_single(const vm_call& c) {
  return restack(c, Stack::low_single,
                 "sprite_priority_low_single : 第１パラメータのスプライトが存在しません",
                 "sprite_priority_low_single : 第２パラメータのスプライトが存在しません");
}
int bi_sprite_priority_high_single(const vm_call& c) {
  return restack(c, Stack::high_single,
                 "sprite_priority_high_single : 第１パラメータのスプライトが存在しません",
                 "sprite_priority_high_single : 第２パラメータのスプライトが存在しません");
}

// ---- queries ----

int bi_sprite_get_pos_x(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_get_pos_x : スプライトが存在しません");
  if (!s) return done();
  // With a duration of 0 the target is reported even if the move has not landed yet, so a script
  // that sets a position reads the same one back. A timed move reports where the sprite is now.
  return done(s->move_time != 0 ? s->x : wrap_add(s->move_from_x, s->move_dx));
}

int bi_sprite_get_pos_y(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_get_pos_y : スプライトが存在しません");
  if (!s) return done();
  return done(s->move_time != 0 ? s->y : wrap_add(s->move_from_y, s->move_dy));
}

int bi_sprite_is_move(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "is_sprite_move : スプライトが存在しません");
  return done(s && s->move_state == 1 ? 1 : 0);
}

// The one query that takes a dead handle as a normal answer: it gives 0 without a report.
int bi_sprite_is_exist(const vm_call& c) { return done(sprite_is_invalid(c.int_arg(1)) ? 0 : 1); }

int bi_sprite_get_page(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "ps_sprite_get_page: スプライトが存在しません");
  return done(s && s->source ? s->source->handle : 0);
}

int bi_sprite_len_x(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_len_x : スプライトが存在しません");
  return done(s ? s->width : 0);
}

int bi_sprite_len_y(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_len_y : スプライトが存在しません");
  return done(s ? s->height : 0);
}

// ---- lock, invalidation, hiding ----

int bi_sprite_lock(const vm_call&) {
  // The lock is a counter, so nested locks each need their own unlock before it is back at 0.
  sprite_lock_set(sprite_lock_count() + 1);
  return done();
}

// No lower limit: an unmatched unlock keeps the lock in force until the engine reset.
int bi_sprite_unlock(const vm_call&) {
  sprite_lock_set(sprite_lock_count() - 1);
  return done();
}

int bi_invalidate_rect(const vm_call& c) {
  page* p = page_arg(c, 1, "invalidate_rect : ページが存在しません");
  if (!p) return done();
  page_rect r = {0, 0, p->width, p->height};
  if (c.argc >= 5) r = {c.int_arg(2), c.int_arg(3), c.int_arg(4), c.int_arg(5)};
  page_invalidate(p, &r);
  return done();
}

int bi_sprite_push(const vm_call& c) {
  if (c.argc == 0) {
    // hide counts downwards, so pushes nest: after two of them it is -2 and two pops are needed
    // before the sprite shows again.
    for (sprite* s = sprite_list_head(); s; s = s->next) --s->hide;
  } else if (c.argc == 1) {
    if (sprite* s = sprite_arg(c, 1, "sprite_push: スプライトが存在しません")) --s->hide;
  }
  return done();
}

void pop_one(sprite* s) {
  // Stops at 0, so a surplus pop does not cancel a later push. The sprite is marked only once it
  // is visible; going from -2 to -1 changes nothing on screen.
  if (s->hide < 0) ++s->hide;
  if (s->hide == 0) mark(s);
}

int bi_sprite_pop(const vm_call& c) {
  if (c.argc == 0) {
    for (sprite* s = sprite_list_head(); s; s = s->next) pop_one(s);
  } else if (c.argc == 1) {
    if (sprite* s = sprite_arg(c, 1, "sprite_pop: スプライトが存在しません")) pop_one(s);
  }
  return done();
}

// ---- rotation and scales ----

int bi_sprite_rotate(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "sprite_rotate : スプライトが存在しません");
  if (!s) return done();
  const float to = c.float_arg(2);
  const int32_t ms = c.int_arg(3);
  // Rotating turns a plain sprite into a transformed one for good, after which x and y are taken
  // as its centre.
  s->transform = 1;
  s->rot_from = s->angle;
  s->rot_to = to;
  // The optional fourth argument selects turning without end (2) over stopping at the target angle
  // (1).
  s->rot_state = c.argc >= 4 && c.int_arg(4) != 0 ? 2 : 1;
  s->rot_start = vm_time_now();
  s->rot_time = ms;
  if (ms == 0) {
    s->rot_state = 0;
    // Decided before the angle is overwritten. The image is marked stale only if the angle really
    // changes, which spares a rebuild for a repeated call.
    if (to != s->angle) s->xf_stamp = 0;
    s->angle = s->rot_from = to;
  }
  return done();
}

// The axis is passed by value but holds references, so these writes land in the sprite. catch_up
// is shared by both axes and is therefore set on s itself.
void start_scale(sprite* s, sprite_scale_axis f) {
  f.from = f.scale;
  f.state = 1;
  s->catch_up = 1;
  f.time = 0;
  f.easing = 0;
  f.index = -1;
  f.start = vm_time_now();
}

// Shared by both axes: `fields` picks the x or y members. The arguments alternate between a float
// scale and an integer word, with the same layout and limit as store_levels: 31 keys plus a
// closing one.
int scale_define(const vm_call& c, sprite_scale_axis (*fields)(sprite*), const char* missing,
                 const char* too_many) {
  sprite* s = sprite_arg(c, 1, missing);
  if (!s || c.argc < 3) return done();
  sprite_scale_axis f = fields(s);
  const int pairs = (c.argc - 1) / 2;
  const int count = pairs + (c.argc - 1) % 2;
  if (count > SPRITE_SCALE_MAX - 1) {
    vm_script_error_text(too_many);
    return done();
  }
  int k = 2;
  for (int i = 0; i < pairs; ++i, k += 2) f.keys[i] = {c.float_arg(k), c.int_arg(k + 1)};
  if (count > pairs) f.keys[pairs] = {c.float_arg(k), -1};
  // The closing key holds the last scale. argc >= 3 was checked above, so there is at least one
  // key to copy from.
  f.keys[count] = {f.keys[count - 1].scale, -1};
  f.count = count;
  s->transform = 1;
  start_scale(s, f);
  return done();
}

int scale_set(const vm_call& c, sprite_scale_axis (*fields)(sprite*), const char* missing) {
  sprite* s = sprite_arg(c, 1, missing);
  if (!s) return done();
  sprite_scale_axis f = fields(s);
  const float scale = c.float_arg(2);
  const int32_t word = c.int_arg(3);
  f.keys[0] = {scale, word};
  f.keys[1] = {scale, -1};
  f.count = 2;
  s->transform = 1;
  if (word != 0) {
    start_scale(s, f);
  } else {
    f.state = 0;
    // An unchanged scale keeps the transformed image. The comparison needs the old value, so it
    // precedes the assignment.
    if (f.scale != scale) s->xf_stamp = 0;
    f.scale = scale;
  }
  return done();
}

int bi_sprite_xmodify_define(const vm_call& c) {
  return scale_define(c, sprite_x_axis, "sprite_xmodify_define : スプライトが存在しません",
                      "sprite_xmodify_define : アニメデータが多すぎです！");
}
int bi_sprite_ymodify_define(const vm_call& c) {
  return scale_define(c, sprite_y_axis, "sprite_ymodify_define : スプライトが存在しません",
                      "sprite_ymodify_define : アニメデータが多すぎです！");
}
int bi_sprite_xmodify_set(const vm_call& c) {
  return scale_set(c, sprite_x_axis, "sprite_xmodify_set : スプライトが存在しません");
}
int bi_sprite_ymodify_set(const vm_call& c) {
  return scale_set(c, sprite_y_axis, "sprite_ymodify_set : スプライトが存在しません");
}

int bi_sprite_xmodify_get(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "ps_sprite_xmodify_get%: スプライトが存在しません");
  // A missing sprite yields 1.0, the scale of an unscaled one. These two handlers push a float, so
  // they cannot end through done.
  vm_push_float(s ? s->xscale : 1.0f);
  return 0;
}

int bi_sprite_ymodify_get(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "ps_sprite_ymodify_get%: スプライトが存在しません");
  vm_push_float(s ? s->yscale : 1.0f);
  return 0;
}

int bi_sprite_set_smooth_animation(const vm_call& c) {
  sprite* s = sprite_arg(c, 1, "ps_sprite_set_smooth_animation: スプライトが存在しません");
  // A second call is ignored; allocating again would lose the smooth_page the sprite already owns.
  if (!s || s->smooth) return done();
  s->smooth = 1;
  s->smooth_changed = 1;
  // Sized to the sprite's rectangle at this moment, which is one animation frame.
  s->smooth_page = page_alloc_rgb(s->width, s->height, 0);
  if (s->source && s->source->alpha) {
    page* a = page_alloc_grey(s->width, s->height, 0);
    page_rect all = {0, 0, a->width, a->height};
    // The alpha page starts at 255 everywhere and is handed to smooth_page, so sprite_destroy
    // releases both.
    page_fill_rect(a, &all, 255);
    s->smooth_page->alpha = a;
    s->smooth_page->owns_alpha = 1;
  }
  return done();
}

// In the signatures, what follows the bar is optional, which is why handlers test argc before they
// rely on it. The three waits are registered as retryable because wait_while can return 1 to
// suspend them; the others finish in one call.
constexpr vm_builtin kTable[] = {
    // name, key, kind, signature, handler
    {"sprite_create", 0xef4581dc, VM_BUILTIN_REGULAR, "i|iiiii", bi_sprite_create},
    {"sprite_create_file", 0xc2c3c4f4, VM_BUILTIN_REGULAR, "s|iiiii", bi_sprite_create_file},
    {"bi_sprite_create_transform", 0xf6a05538, VM_BUILTIN_REGULAR, "i|iiiii",
     bi_sprite_create_transform},
    {"bi_sprite_create_file_transform", 0xcd71fe7a, VM_BUILTIN_REGULAR, "s|iiiii",
     bi_sprite_create_file_transform},
    {"sprite_clip", 0x7b0e970d, VM_BUILTIN_REGULAR, "iiiii", bi_sprite_clip},
    {"sprite_paste", 0x4ab0caef, VM_BUILTIN_REGULAR, "ii|ii", bi_sprite_paste},
    {"sprite_release", 0x58b31737, VM_BUILTIN_REGULAR, "i", bi_sprite_release},
    {"sprite_page_auto_release", 0x8838fd56, VM_BUILTIN_REGULAR, "i", bi_sprite_page_auto_release},
    {"sprite_move", 0xe119d5ba, VM_BUILTIN_REGULAR, "iii|i", bi_sprite_move},
    {"sprite_move_wait", 0x40258a56, VM_BUILTIN_RETRYABLE, "i", bi_sprite_move_wait},
    {"sprite_animate_wait", 0x103edac0, VM_BUILTIN_RETRYABLE, "i", bi_sprite_animate_wait},
    {"sprite_alfa_wait", 0xd7771b72, VM_BUILTIN_RETRYABLE, "i", bi_sprite_alfa_wait},
    {"sprite_animate_define", 0xc29b30e3, VM_BUILTIN_REGULAR, "i|i*", bi_sprite_animate_define},
    {"sprite_animate_add", 0xdfdba8e4, VM_BUILTIN_REGULAR, "iii|i*", bi_sprite_animate_add},
    {"bi_sprite_animate_define_sync", 0x52819912, VM_BUILTIN_REGULAR, "iii|i*",
     bi_sprite_animate_define_sync},
    {"sprite_alfa_define", 0xf80bc9b6, VM_BUILTIN_REGULAR, "iii|i*", bi_sprite_alfa_define},
    {"bi_sprite_alfa_define_sync", 0xa30a7d75, VM_BUILTIN_REGULAR, "iii|i*",
     bi_sprite_alfa_define_sync},
    {"sprite_alfa_set", 0xff7c52e6, VM_BUILTIN_REGULAR, "ii|i", bi_sprite_alfa_set},
    {"sprite_tl_set", 0xedca8992, VM_BUILTIN_REGULAR, "ii", bi_sprite_tl_set},
    {"sprite_priority_low", 0x69073588, VM_BUILTIN_REGULAR, "i|i", bi_sprite_priority_low},
    {"sprite_priority_high", 0x4a02d664, VM_BUILTIN_REGULAR, "i|i", bi_sprite_priority_high},
    {"sprite_priority_low_single", 0x7bffc5b1, VM_BUILTIN_REGULAR, "i|i",
     bi_sprite_priority_low_single},
    {"sprite_priority_high_single", 0x5548ef5e, VM_BUILTIN_REGULAR, "i|i",
     bi_sprite_priority_high_single},
    {"sprite_get_pos_x", 0x6b4a7873, VM_BUILTIN_REGULAR, "i", bi_sprite_get_pos_x},
    {"sprite_get_pos_y", 0xf6459905, VM_BUILTIN_REGULAR, "i", bi_sprite_get_pos_y},
    {"sprite_is_move", 0x68ef2987, VM_BUILTIN_REGULAR, "i", bi_sprite_is_move},
    {"sprite_is_exist", 0xdcc706ef, VM_BUILTIN_REGULAR, "i", bi_sprite_is_exist},
    {"bi_sprite_lock", 0xcf2b1e50, VM_BUILTIN_REGULAR, "", bi_sprite_lock},
    {"bi_sprite_unlock", 0x6de6cdfc, VM_BUILTIN_REGULAR, "", bi_sprite_unlock},
    {"invalidate_rect", 0xdfd5599e, VM_BUILTIN_REGULAR, "i|iiii", bi_invalidate_rect},
    {"sprite_rotate", 0x661afb43, VM_BUILTIN_REGULAR, "if|ii", bi_sprite_rotate},
    {"sprite_xmodify_define", 0x01b4517c, VM_BUILTIN_REGULAR, "ifi|v*", bi_sprite_xmodify_define},
    {"sprite_xmodify_set", 0x3b1d5537, VM_BUILTIN_REGULAR, "if|i", bi_sprite_xmodify_set},
    {"sprite_ymodify_define", 0x6f384a3d, VM_BUILTIN_REGULAR, "ifi|v*", bi_sprite_ymodify_define},
    {"sprite_ymodify_set", 0xba383010, VM_BUILTIN_REGULAR, "if|i", bi_sprite_ymodify_set},
    {"sprite_xmodify_get%", 0xe76f8a65, VM_BUILTIN_REGULAR, "i", bi_sprite_xmodify_get},
    {"sprite_ymodify_get%", 0x42e41a6b, VM_BUILTIN_REGULAR, "i", bi_sprite_ymodify_get},
    {"sprite_get_page", 0x265e07d7, VM_BUILTIN_REGULAR, "i", bi_sprite_get_page},
    {"sprite_set_smooth_animation", 0x3f34d519, VM_BUILTIN_REGULAR, "i",
     bi_sprite_set_smooth_animation},
    {"sprite_len_x", 0x63f660a2, VM_BUILTIN_REGULAR, "i", bi_sprite_len_x},
    {"sprite_len_y", 0xfef981d4, VM_BUILTIN_REGULAR, "i", bi_sprite_len_y},
    {"sprite_push", 0x721fa5b7, VM_BUILTIN_REGULAR, "|i", bi_sprite_push},
    {"sprite_pop", 0x63c341b1, VM_BUILTIN_REGULAR, "|i", bi_sprite_pop},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const vm_builtin> graphics_lib_sprites() { return kTable; }
