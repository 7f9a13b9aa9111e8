// What the text code asks of the front end above it: the player's text options and the
// engine's own font list. The front end fills the table at start-up (app/wiring.cpp); until
// then each member gives the option's default.
#pragma once

#include <cstdint>

struct text_links {
  int (*font_bold)();                      // FontBold, default 0
  int (*font_shadow)();                    // FontShadow, default 1
  int (*fuchidori)();                      // Fuchidori (outline), default 1
  int (*font_is_extra)(const char* face);  // 1 for the engine's own fonts, default none
  // The console's voice command: plays a voice file (the sound code), default nothing.
  void (*voice_play)(const char* name, int loop, int force, int is_male, int mute);
  // 1 when the current text line was read before (the read marks), default 1.
  int (*line_read)();
  // The front page's handle (the presentation), default 0: none.
  int32_t (*front_page)();
};

// The table in use; members may be replaced at any time on the main thread.
text_links& text_links_get();
// Every member back to its default.
void text_links_reset();
