// The demo's scene, set up from C++ until the scripts have the page and sprite builtins: the
// demo game's pictures (made by kvtenc at build time) shown through the engine's sprite list,
// composed by the compositor at its capped frame rate and presented in the window by the
// presentation, exactly as the scripts' sprites will be. Run it from the demo game's folder.
//   background  opaque, the whole screen
//   panel       opaque, fading in and out with a transparency animation
//   figure      drawn through its alpha page, walking left and right with eased moves
//   ball        drawn through its alpha page, bouncing around the screen
#include <cstdio>

#include "app/wiring.h"
#include "graphics/compositor.h"
#include "graphics/kvt.h"
#include "graphics/page.h"
#include "graphics/pic_cache.h"
#include "graphics/presentation.h"
#include "graphics/sprite.h"
#include "host/system.h"
#include "host/window.h"
#include "platform/env.h"
#include "platform/sources.h"
#include "platform/window.h"
#include "vm/clock.h"
#include "vm/scheduler.h"

namespace {

// The close button ends the demo.
int close_hook(HWND, uint32_t msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) host::post_quit_message(0);
  return msg == WM_CLOSE ? 1 : 0;
}

// A picture and, when it has one, its alpha companion ("name_.kv8"), both kept.
page* picture(const char* name, const char* alpha) {
  page* p = pic_load(name);
  if (alpha) {
    p->alpha = kv8_load(alpha);
    p->owns_alpha = 1;
    p->alpha->keep = 1;
  }
  p->keep = 1;
  return p;
}

sprite* show(page* src, page* front, int x, int y) {
  sprite* s = sprite_new(src, 0, 0, src->width, src->height, front);
  s->x = x;
  s->y = y;
  page_rect r = {0, 0, src->width, src->height};
  page_invalidate(src, &r);
  return s;
}

void move_to(sprite* s, int x, int y, int ms, uint32_t easing) {
  s->move_state = 1;
  s->move_start = vm_time_now();
  s->move_time = ms;
  s->move_easing = easing;
  s->move_from_x = s->x;
  s->move_from_y = s->y;
  s->move_dx = x - s->x;
  s->move_dy = y - s->y;
}

}  // namespace

int main() {
  host::init_backend();
  app_wire_layers();
  vm_run_state_reset();  // script time from now on, as the scheduler's first cycle fixes it
  vm_clock_tick();
  src_base_folder_set(host::current_directory().c_str());
  src_register("update", 0);
  if (!src_exists("tessel.env")) {
    std::fprintf(stderr, "demo scene: run it from the demo game's folder (build/demo)\n");
    return 1;
  }
  env_load("tessel.env");
  src_register("data", 0);
  const int cw = env_client_width(), ch = env_client_height();
  HWND w = host::create_main_window("TESSEL_EXEC_CLASS", env_titlebar(), cw, ch, win_main_proc);
  if (!w) return 1;
  win_main_set(w);
  win_hook_add(close_hook);
  page* front = page_new_rgb(cw, ch, 1);
  screen_set_frontbuffer(front);
  sprite_reset_all();  // the front page's tracker, as after the engine reset

  show(picture("bg.kvt", nullptr), front, 0, 0);
  sprite* panel = show(picture("panel.kvt", nullptr), front, 24, 340);
  panel->alfa[0] = {0, 1500};
  panel->alfa[1] = {160, 1500};
  panel->alfa_count = 2;
  panel->alfa_index = -1;
  panel->alfa_state = 1;
  panel->alfa_start = vm_time_now();
  sprite* figure = show(picture("figure.kvt", "figure_.kv8"), front, 380, 170);
  sprite* ball = show(picture("ball.kvt", "ball_.kv8"), front, 60, 60);
  int bx = 7, by = 5;
  bool figure_left = true;
  for (;;) {
    vm_clock_tick();
    // New moves once the last ones have arrived: the ball bounces, the figure walks.
    if (ball->move_state != 1) {
      int nx = ball->x + bx * 20, ny = ball->y + by * 20;
      if (nx < 0 || nx > cw - 64) bx = -bx, nx = ball->x + bx * 20;
      if (ny < 0 || ny > ch - 64) by = -by, ny = ball->y + by * 20;
      move_to(ball, nx, ny, 330, 0);
    }
    if (figure->move_state != 1) {
      move_to(figure, figure_left ? 300 : 440, 170, 2000, 0x60000000u);
      figure_left = !figure_left;
    }
    if (frame_gate(0)) sprite_render_frame();
    win_pump_messages();  // paints, and ends the program on the quit message
    host::sleep_ms(1);
  }
}
