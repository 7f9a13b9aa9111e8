// The pieces of platform_reset_all (platform/reset.h): one per file that owns process-wide
// state, each putting all of that file's state back to a fresh process. Internal to
// src/platform/: only reset.cpp calls them, so no caller can pick a partial reset.
#pragma once

namespace platform_detail {

void upcalls_reset();     // upcalls.cpp: every entry back to its default
void sources_reset();     // sources.cpp: every source closed and forgotten, no base folder
void env_reset();         // env.cpp: no records, every cached value unread
void config_reset();      // config.cpp: start-up settings, desktop not measured
void window_reset();      // window.cpp: no main window, empty hook table, no slots, captions
void msgbox_reset();      // msgbox.cpp: threads parked by a fatal Cancel are let go
void input_reset_all();   // input.cpp: role table, live and snapshot state, hook flag, cursor
void gesture_reset();     // gesture.cpp: hook removed, pointer released, records cleared
void joystick_reset();    // joystick.cpp: focus hook removed, pads off, layout 1
void click_area_reset();  // click_area.cpp: the "mark the mouse as in use" flag
void hash_reset();        // hash.cpp: the picture key table back to zero bytes
void random_reset();      // random.cpp: the generator's state of a fresh process

}  // namespace platform_detail
