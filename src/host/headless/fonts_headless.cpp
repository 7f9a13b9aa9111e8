// Headless fonts: the box font unless the test names font files (FreeType on those only, plus
// the files the game adds) or puts in a fake font of its own.
#include "host/font_engine.h"
#include "host/headless/backend_headless.h"
#include "host/headless/fonts_testing.h"

#include <utility>

namespace host {
namespace {

class HeadlessFonts;

class FakeHandle : public host_font {
 public:
  FakeHandle(FakeFont* fake, const FontSpec& spec, std::vector<FontDrawCall>* log)
      : fake_(fake), spec_(spec), log_(log) {}
  int extent(std::string_view ch) override { return fake_->extent(spec_, ch); }
  void draw(const FontCanvas& c, int x, int y, std::string_view ch) override {
    log_->push_back({spec_, std::string(ch), x, y, c.width, c.height});
    fake_->draw(spec_, ch, c, x, y);
  }
  std::string family() const override { return {}; }

 private:
  FakeFont* fake_;
  FontSpec spec_;
  std::vector<FontDrawCall>* log_;
};

class HeadlessFonts : public FontBackend {
 public:
  HFONT create(const FontSpec& spec) override {
    creates_.push_back(spec);
    if (fake_) return new FakeHandle(fake_, spec, &draws_);
    if (auto f = engine_.open(spec)) return f.release();
    return fonts::make_box_font(spec).release();
  }
  bool add_file(const std::string& native) override { return engine_.add_file(native); }
  void remove_file(const std::string& native) override { engine_.remove_file(native); }
  void reset() override {
    fake_ = nullptr;
    engine_.reset();
    creates_.clear();
    draws_.clear();
  }

  void use_fake(FakeFont* f) { fake_ = f; }
  void use_files(const std::vector<std::string>& natives) { engine_.use_files(natives); }
  std::vector<FontSpec> take_creates() { return std::exchange(creates_, {}); }
  std::vector<FontDrawCall> take_draws() { return std::exchange(draws_, {}); }

 private:
  fonts::FreeTypeFonts engine_{fonts::FreeTypeFonts::Source::files};
  FakeFont* fake_ = nullptr;
  std::vector<FontSpec> creates_;
  std::vector<FontDrawCall> draws_;
};

HeadlessFonts& area() {
  static HeadlessFonts f;
  return f;
}

}  // namespace

FontBackend* headless::font_area() { return &area(); }

void fonts_use_fake(FakeFont* fake) { area().use_fake(fake); }
void fonts_use_files(const std::vector<std::string>& natives) { area().use_files(natives); }
std::vector<FontSpec> take_font_creates() { return area().take_creates(); }
std::vector<FontDrawCall> take_font_draws() { return area().take_draws(); }
std::string font_family_of(HFONT f) { return f ? f->family() : std::string(); }

}  // namespace host
