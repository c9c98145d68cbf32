#include "platform/controls.h"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtest/gtest.h>

#include <string>

namespace mozaru::platform {
namespace {

// A control that writes its name into a log when it paints.
class Logged : public Control {
 public:
  Logged(Rect bounds, bool opaque, char name, std::string& log)
      : Control(bounds), opaque_(opaque), name_(name), log_(log) {}
  void Paint(const Cairo::RefPtr<Cairo::Context>&) const override {
    log_ += name_;
  }
  bool Opaque() const override { return opaque_; }

 private:
  bool opaque_;
  char name_;
  std::string& log_;
};

// A damaged area that lies wholly in an opaque control is painted from that
// control up; anything else still paints every control it touches.
TEST(ControlListTest, PaintsFromTheTopmostOpaqueControlHoldingTheClip) {
  std::string log;
  Logged background({0, 0, 100, 100}, true, 'b', log);
  Logged frame({10, 10, 50, 50}, true, 'f', log);
  Logged tile({20, 20, 10, 10}, true, 't', log);
  Logged label({20, 70, 30, 10}, false, 'l', log);
  Logged hidden({0, 0, 100, 100}, true, 'h', log);
  hidden.set_visible(false);
  ControlList controls;
  for (Control* control :
       {static_cast<Control*>(&background), static_cast<Control*>(&frame),
        static_cast<Control*>(&tile), static_cast<Control*>(&label),
        static_cast<Control*>(&hidden)}) {
    controls.Add(control);
  }
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, 100, 100);
  auto cr = Cairo::Context::create(surface);

  struct Case {
    Rect clip;
    const char* painted;
  };
  const Case cases[] = {
      {{20, 20, 10, 10}, "t"},   // the tile exactly
      {{22, 22, 3, 3}, "t"},     // inside the tile
      {{15, 15, 30, 10}, "ft"},  // inside the frame, over the tile
      {{15, 15, 10, 10}, "ft"},  // in the frame, partly over the tile
      {{5, 15, 10, 10}, "bf"},   // sticks out of the frame
      {{20, 70, 10, 5}, "bl"},   // a transparent label shows what is below
      {{90, 90, 20, 20}, "b"},   // partly off the screen
      {{200, 200, 5, 5}, ""},    // wholly off: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clip.left) + "," +
                 std::to_string(c.clip.top));
    log.clear();
    controls.Paint(cr, c.clip);
    EXPECT_EQ(log, c.painted);
  }
  log.clear();
  controls.Paint(cr);
  EXPECT_EQ(log, "bftl");
}

}  // namespace
}  // namespace mozaru::platform
