// The desktop's fonts: FreeType on fontconfig's configuration of the installed fonts, plus the
// files the game adds; the box font only when the desktop has no font file at all.
#include "host/font_engine.h"
#include "host/sdl/backend_sdl.h"

namespace host {
namespace {

class DesktopFonts : public FontBackend {
 public:
  HFONT create(const FontRequest& request) override {
    if (auto f = engine_.open(request)) return f.release();
    return fonts::make_box_font(request).release();
  }
  bool add_file(const std::string& native) override { return engine_.add_file(native); }
  void remove_file(const std::string& native) override { engine_.remove_file(native); }
  void reset() override { engine_.reset(); }

 private:
  fonts::FreeTypeFonts engine_{fonts::FreeTypeFonts::Source::system};
};

}  // namespace

FontBackend* sdl::font_area() {
  static DesktopFonts f;
  return &f;
}

}  // namespace host
