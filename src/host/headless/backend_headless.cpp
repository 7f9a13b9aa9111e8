#include "host/headless/backend_headless.h"

#include "host/headless/input_script.h"

namespace host::headless {

Backend make_backend() {
  // Made at the program's start: the input script's times count from here.
  input_feed_start();
  return Backend{"headless",     window_area(), cursor_area(), pad_area(),     ime_area(),
                 desktop_area(), box_area(),    font_area(),   present_area(), chooser_area()};
}

}  // namespace host::headless
