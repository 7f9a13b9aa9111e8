#include "host/headless/backend_headless.h"

namespace host::headless {

Backend make_backend() {
  return Backend{"headless", window_area(),  cursor_area(), pad_area(),
                 ime_area(),  desktop_area(), box_area(), present_area()};
}

}  // namespace host::headless
