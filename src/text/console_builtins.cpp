// The text and font library: font files, free text output with each thread's stack of styles,
// and the message console's set-up, window, cursor, voice-line and text-buffer queries.
#include <cstdio>
#include <string>

#include "graphics/page.h"
#include "host/system.h"
#include "text/console.h"
#include "text/font_files.h"
#include "text/glyph_cache.h"
#include "text/render.h"
#include "text/text_builtins.h"
#include "text/text_links.h"
#include "vm/error.h"

namespace {

int done(int32_t v = 0) {
  vm_push_int(v);
  return 0;
}

// ---- Font files ----

int bi_load_font(const vm_call& c) {
  std::string file(c.text_arg(1));
  std::string path = file;
  FILE* f = host::open_file(path, "rb");
  if (!f) {
    // For "a.ttf" this second try opens "font\a.ttf". From here path holds the name tried last, so
    // the registration below gets the path that actually opened, while the error text keeps the
    // script's own name.
    path = "font\\" + file;
    f = host::open_file(path, "rb");
  }
  if (!f) {
    vm_script_error("load_font: ファイル[%s]が存在しません", file.c_str());
    return done();
  }
  // Opening served only to prove that the file exists; registration works from the path, so the
  // handle is closed first.
  std::fclose(f);
  font_file_register(path.c_str());
  return done();
}

int bi_text_render_mode(const vm_call& c) {
  text_render_mode_set(c.int_arg(1));
  return done();
}

// ---- Free text output: the current thread's font stack ----

void free_stack(vm_thread* t) {
  // Frees the whole stack of the given thread, which need not be the current one. next is read
  // before the delete, and the head is cleared at the end so that another run finds an empty
  // stack.
  auto* r = static_cast<font_record*>(t->font_stack);
  while (r) {
    font_record* next = r->next;
    delete r;
    r = next;
  }
  t->font_stack = nullptr;
}

// The new record copies the template, not the record below it, so no style or position is
// inherited. Only the page differs from the template: it starts as the current front page. The
// thread's stack owns the record until fontout_pop or the reset hook deletes it.
font_record* push_fresh() {
  vm_thread* t = vm_thread_current();
  auto* r = new font_record(font_record_template);
  r->page = text_links_get().front_page();
  r->next = static_cast<font_record*>(t->font_stack);
  t->font_stack = r;
  vm_thread_add_reset_hook(free_stack);
  return r;
}

// The top record, a fresh one pushed when the stack is empty.
font_record* top() {
  // This lets a script draw or set a style without calling fontout_push first.
  auto* r = static_cast<font_record*>(vm_thread_current()->font_stack);
  return r ? r : push_fresh();
}

int bi_fontout_push(const vm_call&) {
  push_fresh();
  return done();
}

int bi_fontout_pop(const vm_call&) {
  // Popping an empty stack does nothing; the next call that needs a record gets a fresh one
  // through top().
  vm_thread* t = vm_thread_current();
  if (auto* r = static_cast<font_record*>(t->font_stack)) {
    t->font_stack = r->next;
    delete r;
  }
  return done();
}

int bi_fontout_locate(const vm_call& c) {
  font_record* r = top();
  r->page = c.int_arg(1);
  r->x = c.int_arg(2);
  r->y = c.int_arg(3);
  // The position is already stored, so a bad page handle costs the script only its page choice: x
  // and y stay and output goes to the front page.
  if (page_is_invalid(r->page)) {
    vm_script_error("fontout_locate: 出力先ページが存在しません");
    r->page = text_links_get().front_page();
  }
  return done();
}

int bi_fontout_color(const vm_call& c) {
  font_record* r = top();
  // An edge left out arrives as the signature's default -1, which is also the template's value, so
  // the edge set by an earlier call is not kept.
  r->colour = c.int_arg(1);
  r->edge = c.int_arg(2);
  return done();
}

int bi_fontout_font(const vm_call& c) {
  font_record* r = top();
  font_record_set_face(r, c.text_arg(1));
  r->size = c.int_arg(2);
  // Width, line height and pitch keep the record's values when they are not passed. Size does not:
  // naming only a face on a 32-pixel record brings it to the default 20.
  if (c.passed(3)) r->width = c.int_arg(3);
  if (c.passed(4)) r->line_height = c.int_arg(4);
  if (c.passed(5)) r->proportional = c.int_arg(5);
  // Must follow the changes above, because the match depends on face, size and width together.
  r->cache_match = font_record_cache_match(*r);
  return done();
}

int bi_fontout(const vm_call& c) {
  font_record* r = top();
  // Checked on each call, before the handle is turned into a page, since the record may have been
  // set up long before this output.
  if (page_is_invalid(r->page)) {
    vm_script_error("fontout: 出力先ページが存在しません");
    return done();
  }
  std::string_view text = c.text_arg(1);
  page* out = page_from_handle(r->page);
  page_rect rect{};
  // Without both box sizes the text is drawn at the cursor, and x moves on by the returned advance
  // so that the next call continues the line. A call with only a box width also ends here.
  if (c.given() < 3) {
    r->x = text_add32(r->x, text_render(r, out, text, &rect));
    return done();
  }
  int32_t box_w = c.int_arg(2), box_h = c.int_arg(3), align = c.int_arg(4);
  int32_t keep_y = r->y;
  text_size size{};
  int32_t w = text_measure(r, text, 0, &size);
  // In a box 200 wide with text 120 wide, -2 (right) adds 80 to x, -1 (left) adds nothing and any
  // other value, the omitted 0 included, centres by adding 40. Wider text gives a negative shift.
  // The subtraction is done in 64 bits so that extreme script values cannot overflow it.
  if (align == -2)
    r->x = text_add32(r->x, int64_t{box_w} - w);
  else if (align != -1)
    r->x = text_add32(r->x, (int64_t{box_w} - w) / 2);
  // Vertical centring goes by the font size: a box 50 high with size 20 moves y down by 15. The
  // shift lasts for this draw only, as y is restored below, while x keeps both the alignment shift
  // and the advance.
  r->y = text_add32(r->y, (int64_t{box_h} - r->size) / 2);
  r->x = text_add32(r->x, text_render(r, out, text, &rect));
  r->y = keep_y;
  return done();
}

// ---- The console ----

int bi_console_set(const vm_call& c) {
  font_record& r = console().rec;
  r.page = c.int_arg(1);
  // Cursor and box origin get the same values, so both in-box queries return 0 right after this
  // call. The fields are written directly, not through a console command.
  r.box_left = r.x = c.int_arg(2);
  r.box_top = r.y = c.int_arg(3);
  r.box_width = c.int_arg(4);
  r.box_height = c.int_arg(5);
  // The result is pushed before the page check, so both outcomes share it and the function ends
  // with a plain 0.
  done();
  if (page_is_invalid(r.page)) {
    vm_script_error("console_set : ページが存在しません");
    r.page = text_links_get().front_page();
  }
  return 0;
}

int bi_console_color(const vm_call& c) {
  int32_t colour = c.int_arg(1), edge = c.int_arg(2);
  // Each number takes a fixed ten characters, so no separator is needed: colour 255 with edge -1
  // becomes "c0x000000ff0xffffffff".
  console_exec_commandf(1, "c0x%08x0x%08x", colour, edge);
  // Written again after the command, so the record ends up with exactly the script's values
  // whatever the command did.
  console().rec.colour = colour;
  console().rec.edge = edge;
  return done();
}

int bi_console_font(const vm_call& c) {
  std::string face(c.text_arg(1));
  // The face comes last because it alone has no fixed length. Omitted sizes travel as 0xffffffff,
  // the signature's -1. The record is left to the command, unlike in fontout_font.
  console_exec_commandf(1, "f0x%08x0x%08x0x%08x0x%08x%s", c.int_arg(2), c.int_arg(3), c.int_arg(4),
                        c.int_arg(5), face.c_str());
  return done();
}

int bi_console_locate(const vm_call& c) {
  // Going through a command lets the move be recorded like other console commands; 16, 32 is sent
  // as "l0x000000100x00000020".
  console_exec_commandf(1, "l0x%08x0x%08x", c.int_arg(1), c.int_arg(2));
  return done();
}

int bi_console_locate_force(const vm_call& c) {
  // Sets the cursor directly, with no command and therefore no record of the move.
  console().rec.x = c.int_arg(1);
  console().rec.y = c.int_arg(2);
  return done();
}

int bi_console_page_break(const vm_call& c) {
  vm_stack_complete(c, 0);
  console_exec_command("w", 1);
  return 0;
}

int window(const vm_call& c, bool open) {
  // Both arguments are copied before vm_stack_complete finishes the call's stack, because the
  // event below still needs them. Keep this order.
  int32_t a = c.int_arg(1), b = c.int_arg(2);
  vm_stack_complete(c, 0);
  console_state& con = console();
  // Only a real change raises an event: opening an open window is silent, and so is any change
  // during a replay. The event is raised while window_open still holds the old state.
  if (bool(con.window_open) != open && !con.replay)
    console_raise(open ? EV_WINDOW_OPEN : EV_WINDOW_CLOSE, {a, b});
  con.window_open = open ? 1 : 0;
  return 0;
}
int bi_console_on(const vm_call& c) { return window(c, true); }
int bi_console_off(const vm_call& c) { return window(c, false); }
int bi_console_is_on(const vm_call&) { return done(console().window_open ? 1 : 0); }

int bi_console_skip_on(const vm_call&) {
  console().rec.page_skip = 1;
  return done();
}
int bi_console_skip_off(const vm_call&) {
  console().rec.page_skip = 0;
  return done();
}

// Cursor 140 with box_left 100 gives 40. The value is negative when the cursor was forced to the
// left of the box.
int bi_console_x_in_box(const vm_call&) { return done(console().rec.x - console().rec.box_left); }
int bi_console_y_in_box(const vm_call&) { return done(console().rec.y - console().rec.box_top); }
int bi_console_cursor_x(const vm_call&) { return done(console().rec.x); }
int bi_console_cursor_y(const vm_call&) { return done(console().rec.y); }
int bi_console_font_size(const vm_call&) { return done(console().rec.size); }

int bi_console_voice_male_once(const vm_call&) {
  // Only raises a flag, as the mute variant does; no builtin here lowers it.
  console().male_once = 1;
  return done();
}
int bi_console_voice_mute_once(const vm_call&) {
  console().mute = 1;
  return done();
}

// The voice-line record i, or null outside the twenty.
const console_voice_line* vline(const vm_call& c) {
  // The bound is the array size, not voice_count: with 3 lines counted, index 5 still returns its
  // stored record, while -1 and 20 give null. The callers turn null into an empty text or 0, so a
  // script can probe without an error.
  int32_t i = c.int_arg(1);
  return i >= 0 && i < CONSOLE_VOICE_LINES ? &console().voice_lines[i] : nullptr;
}
int bi_console_vline_count(const vm_call&) { return done(console().voice_count); }
int bi_console_vline_voice(const vm_call& c) {
  const console_voice_line* v = vline(c);
  vm_push_string(v ? v->voice : "");
  return 0;
}
int bi_console_vline_voices(const vm_call& c) {
  const console_voice_line* v = vline(c);
  vm_push_string(v ? v->voices : "");
  return 0;
}
int bi_console_vline_y(const vm_call& c) {
  const console_voice_line* v = vline(c);
  return done(v ? v->y : 0);
}
int bi_console_vline_height(const vm_call& c) {
  const console_voice_line* v = vline(c);
  return done(v ? v->height : 0);
}

int bi_console_nolog_begin(const vm_call&) {
  // A counter rather than a flag, so that sections can nest: after two begins, one end still
  // leaves recording off.
  ++console().no_history;
  return done();
}
int bi_console_nolog_end(const vm_call&) {
  --console().no_history;
  return done();
}

int bi_console_page_text(const vm_call&) {
  // The page text is held in buffer_b and the line text in buffer_a.
  vm_push_string(console().buffer_b);
  return 0;
}
int bi_console_line_text(const vm_call&) {
  vm_push_string(console().buffer_a);
  return 0;
}
int bi_console_newline_guard(const vm_call&) {
  console().newline_guard = 1;
  return done();
}

// Each signature must agree with the argument numbers its handler reads, counted from 1.
// "s|i=20iii" is one text, then four optional ints, the first defaulting to 20. Regular handlers
// push one result themselves; stack handlers call vm_stack_complete instead. Names ending in $ are
// those that push a text.
constexpr vm_builtin kTable[] = {
    // name, key, kind, signature, handler
    {"load_font", 0x877445ce, VM_BUILTIN_REGULAR, "s", bi_load_font},
    {"bi_text_render_mode", 0x7d8b2c41, VM_BUILTIN_REGULAR, "i", bi_text_render_mode},
    {"fontout_push", 0xb75c3b5f, VM_BUILTIN_REGULAR, "", bi_fontout_push},
    {"fontout_pop", 0x9a661709, VM_BUILTIN_REGULAR, "", bi_fontout_pop},
    {"fontout_locate", 0x57f6310d, VM_BUILTIN_REGULAR, "iii", bi_fontout_locate},
    {"fontout_color", 0x90816c6e, VM_BUILTIN_REGULAR, "i|i=-1", bi_fontout_color},
    {"fontout_font", 0xe186d19a, VM_BUILTIN_REGULAR, "s|i=20iii", bi_fontout_font},
    {"fontout", 0x35a89417, VM_BUILTIN_REGULAR, "s|iii", bi_fontout},
    {"console_set", 0x403960f8, VM_BUILTIN_REGULAR, "iiiii", bi_console_set},
    {"console_color", 0x5fdcccee, VM_BUILTIN_REGULAR, "i|i=-1", bi_console_color},
    {"console_font", 0x06b3c8ac, VM_BUILTIN_REGULAR, "s|i=-1i=-1i=-1i", bi_console_font},
    {"console_locate", 0xba81ef8d, VM_BUILTIN_REGULAR, "ii", bi_console_locate},
    {"console_locate_force", 0xf1f8a206, VM_BUILTIN_REGULAR, "ii", bi_console_locate_force},
    {"bi_console_page_break", 0xb5a1e3c9, VM_BUILTIN_STACK, "|v*", bi_console_page_break},
    {"console_on", 0xa2743878, VM_BUILTIN_STACK, "|ii", bi_console_on},
    {"console_off", 0x979d1f16, VM_BUILTIN_STACK, "|ii", bi_console_off},
    {"console_is_on", 0x5b87a41d, VM_BUILTIN_REGULAR, "", bi_console_is_on},
    {"bi_console_skip_on", 0x30fa2a29, VM_BUILTIN_REGULAR, "", bi_console_skip_on},
    {"bi_console_skip_off", 0x5c9ed743, VM_BUILTIN_REGULAR, "", bi_console_skip_off},
    {"bi_console_x_in_box", 0x5131e234, VM_BUILTIN_REGULAR, "", bi_console_x_in_box},
    {"bi_console_y_in_box", 0xcc3e0342, VM_BUILTIN_REGULAR, "", bi_console_y_in_box},
    {"bi_console_cursor_x", 0x0e42730d, VM_BUILTIN_REGULAR, "", bi_console_cursor_x},
    {"bi_console_cursor_y", 0x934d927b, VM_BUILTIN_REGULAR, "", bi_console_cursor_y},
    {"bi_console_font_size", 0x82fd765b, VM_BUILTIN_REGULAR, "", bi_console_font_size},
    {"bi_console_voice_male_once", 0xdf9f7749, VM_BUILTIN_REGULAR, "", bi_console_voice_male_once},
    {"bi_console_voice_mute_once", 0xaccf4004, VM_BUILTIN_REGULAR, "", bi_console_voice_mute_once},
    {"bi_console_vline_count", 0xb0ce081a, VM_BUILTIN_REGULAR, "", bi_console_vline_count},
    {"bi_console_vline_voice$", 0x25d92502, VM_BUILTIN_REGULAR, "i", bi_console_vline_voice},
    {"bi_console_vline_voices$", 0xbbf35806, VM_BUILTIN_REGULAR, "i", bi_console_vline_voices},
    {"bi_console_vline_y", 0x507f22c6, VM_BUILTIN_REGULAR, "i", bi_console_vline_y},
    {"bi_console_vline_height", 0x824d124f, VM_BUILTIN_REGULAR, "i", bi_console_vline_height},
    {"bi_console_nolog_begin", 0xd4066e31, VM_BUILTIN_REGULAR, "", bi_console_nolog_begin},
    {"bi_console_nolog_end", 0x4133d7a9, VM_BUILTIN_REGULAR, "", bi_console_nolog_end},
    {"bi_console_page_text$", 0x05ea6e4d, VM_BUILTIN_REGULAR, "", bi_console_page_text},
    {"bi_console_line_text$", 0x8cfc4573, VM_BUILTIN_REGULAR, "", bi_console_line_text},
    {"bi_console_newline_guard", 0x0542e1b7, VM_BUILTIN_REGULAR, "", bi_console_newline_guard},
};

}  // namespace

// The table is static, so the span stays valid for the whole run.
std::span<const vm_builtin> text_lib_console() { return kTable; }
