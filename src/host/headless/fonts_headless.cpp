// Headless fonts: the box font unless the test names font files (FreeType on those only, plus
// the files the game adds) or puts in a fake font of its own.
#include "host/font_engine.h"
#include "host/headless/backend_headless.h"
#include "host/headless/fonts_testing.h"

#include <utility>

namespace host {
namespace {

class HeadlessFonts;

// Keeps its own copy of the request but only borrows the fake and the log. The log is a member of
// the one static HeadlessFonts, while the fake belongs to the test.
class FakeHandle : public host_font {
 public:
  FakeHandle(FakeFont* fake, const FontRequest& request, std::vector<FontDrawCall>* log)
      : fake_(fake), request_(request), log_(log) {}
  int extent(std::string_view ch) override { return fake_->extent(request_, ch); }
  void draw(const FontCanvas& c, int x, int y, std::string_view ch) override {
    // Logged before the fake draws, so the call is recorded even if the fake inks nothing. The
    // character is copied because a view need not outlive the call.
    log_->push_back({request_, std::string(ch), x, y, c.width, c.height});
    fake_->draw(request_, ch, c, x, y);
  }
  std::string family() const override { return {}; }

 private:
  FakeFont* fake_;
  FontRequest request_;
  std::vector<FontDrawCall>* log_;
};

class HeadlessFonts : public FontBackend {
 public:
  // The request is logged first, whichever font serves it. Then the sources are tried in order:
  // the test's fake, the FreeType engine, and the box font when the engine opens nothing. The
  // handle is released to the caller, who owns it from then on.
  HFONT create(const FontRequest& request) override {
    creates_.push_back(request);
    if (fake_) return new FakeHandle(fake_, request, &draws_);
    if (auto f = engine_.open(request)) return f.release();
    return fonts::make_box_font(request).release();
  }
  bool add_file(const std::string& native) override { return engine_.add_file(native); }
  void remove_file(const std::string& native) override { engine_.remove_file(native); }
  // Drops the fake for later create() calls only: handles already made keep their pointer to it
  // and go on writing to draws_.
  void reset() override {
    fake_ = nullptr;
    engine_.reset();
    creates_.clear();
    draws_.clear();
  }

  void use_fake(FakeFont* f) { fake_ = f; }
  void use_files(const std::vector<std::string>& natives) { engine_.use_files(natives); }
  // Hands over the list and leaves an empty one, so each call returns just what was added since
  // the one before.
  std::vector<FontRequest> take_creates() { return std::exchange(creates_, {}); }
  std::vector<FontDrawCall> take_draws() { return std::exchange(draws_, {}); }

 private:
  fonts::FreeTypeFonts engine_{fonts::FreeTypeFonts::Source::files};
  FakeFont* fake_ = nullptr;
  std::vector<FontRequest> creates_;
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
std::vector<FontRequest> take_font_creates() { return area().take_creates(); }
std::vector<FontDrawCall> take_font_draws() { return area().take_draws(); }
// A null handle gives the same empty string as a box font or a fake.
std::string font_family_of(HFONT f) { return f ? f->family() : std::string(); }

}  // namespace host
