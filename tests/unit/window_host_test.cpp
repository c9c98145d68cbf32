#include "platform/window_host.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cairo_ref.h"

namespace mozaru::platform {
namespace {

// A window that records what the host asks of it and paints into an image.
class FakeWindow : public HostWindow {
 public:
  FakeWindow(int width, int height) : width_(width), height_(height) {}

  int width() const override { return width_; }
  int height() const override { return height_; }
  void Show() override { ++shows; }
  void Paint(const std::vector<Rect>& areas, const Draw& draw) override {
    auto surface =
        CreateImageSurface(CAIRO_FORMAT_RGB24, width_, height_).value();
    const Context cr_owner = CreateContext(surface.get()).value();
    cairo_t* cr = cr_owner.get();
    for (const Rect& r : areas)
      cairo_rectangle(cr, r.left, r.top, r.width, r.height);
    cairo_clip(cr);
    draw(cr);
    painted.push_back(areas);
  }
  void Close() override { ++closes; }
  Events* host() const { return events(); }

  int shows = 0;
  int closes = 0;
  std::vector<std::vector<Rect>> painted;

 private:
  int width_;
  int height_;
};

// A form laid out at 200 x 100 whose damage, waiting, bands and pointer
// rules the test sets. Its picture comes in the bands queued in `bands`;
// it waits until they have all been painted, and CanPaint only what lies
// in `paintable`.
class FakeForm : public HostedForm, public BandSource {
 public:
  int width() const override { return 200; }
  int height() const override { return 100; }
  int interval_ms() const override { return 10; }
  int QuietTicks() const override { return 0; }
  void Tick() override { ++ticks; }
  void Idle() override {}
  Damage TakeDamage() override { return std::exchange(damage, {}); }
  void Paint(cairo_t* /*cr*/, const Rect& area) const override {
    painted_areas.push_back(area);
  }
  BandSource* band_source() override { return has_bands ? this : nullptr; }
  void PaintedScaled(bool is_scaled) override { scaled = is_scaled; }
  bool Waiting() const override { return waiting; }
  bool Arrived() override {
    if (!held && !bands.empty()) {
      held = bands.front();
      bands.pop_front();
    }
    if (!held && bands.empty()) waiting = false;
    return !waiting;
  }
  std::optional<Rect> Band() const override { return held; }
  void BandPainted() override {
    ASSERT_TRUE(held);
    held.reset();
  }
  bool CanPaint(const Rect& area) const override {
    return paintable.Contains(area.Intersect({0, 0, 200, 100}));
  }
  void ReadAgain() override {
    ++read_again;
    waiting = true;
    bands = {{0, 0, 200, 50}, {0, 50, 200, 50}};
    wake();
  }
  void Abandon() override { abandoned = true; }
  bool ButtonPressed(int x, int y) const override {
    presses.push_back({x, y});
    return x > 150;
  }
  bool PointerMoved(int /*x*/, int /*y*/) const override { return false; }
  bool ButtonPressedOutside() const override { return false; }
  bool PointerMovedOutside() const override { return false; }
  // Any focus elsewhere ends it here; the saver form's own rule is tested
  // with the form.
  void FocusChanged(bool ours) override { focus_gone = !ours; }
  bool FocusGone() const override { return focus_gone; }

  bool has_bands = true;
  int ticks = 0;
  bool focus_gone = false;
  bool scaled = false;
  Damage damage;
  bool waiting = false;
  std::deque<Rect> bands;
  std::optional<Rect> held;
  Rect paintable{0, 0, 200, 100};
  int read_again = 0;
  std::function<void()> wake;
  bool abandoned = false;
  mutable std::vector<Rect> painted_areas;
  mutable std::vector<Point> presses;
};

void RunUntil(const std::function<bool()>& done) {
  const gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, TRUE);
  }
}

void RunFor(int ms) {
  const gint64 end = g_get_monotonic_time() + ms * 1000;
  while (g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
}

struct Hosted {
  FakeForm* form = nullptr;
  std::function<void()> wake;
  int closed = 0;
  std::unique_ptr<WindowHost> host;
};

void Host(FakeWindow& window, Hosted& hosted, bool waiting = false) {
  Result<std::unique_ptr<WindowHost>> host = WindowHost::Create(
      window,
      [&hosted, waiting](int, int, std::function<void()> wake) {
        auto form = std::make_unique<FakeForm>();
        form->waiting = waiting;
        form->wake = wake;
        hosted.form = form.get();
        hosted.wake = std::move(wake);
        return form;
      },
      [&hosted] { ++hosted.closed; });
  ASSERT_TRUE(host.ok()) << host.message();
  hosted.host = std::move(*host);
}

// What a tick changed reaches the window as its own areas: unchanged at
// the form's size, outward and one pixel wider when the window is scaled;
// the form hears whether it is painted scaled.
TEST(WindowHostTest, TickPaintsWhatChangedInWindowCoordinates) {
  struct Case {
    const char* name;
    int width, height;
    Rect damage, area, form_area;
  } cases[] = {
      {"form's size",
       200,
       100,
       {20, 20, 40, 20},
       {20, 20, 40, 20},
       {20, 20, 40, 20}},
      {"half size",
       100,
       50,
       {20, 20, 40, 20},
       {9, 9, 22, 12},
       {17, 17, 46, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeWindow window(c.width, c.height);
    Hosted hosted;
    Host(window, hosted);
    hosted.host->Show();
    EXPECT_EQ(window.shows, 1);
    EXPECT_EQ(hosted.form->scaled, c.width != 200);
    window.host()->Exposed({Rect{0, 0, c.width, c.height}});
    hosted.form->painted_areas.clear();
    hosted.form->damage.Add(c.damage);
    RunUntil([&] { return hosted.form->ticks > 0; });
    ASSERT_EQ(window.painted.size(), 2u);
    EXPECT_EQ(window.painted[1], std::vector<Rect>{c.area});
    ASSERT_FALSE(hosted.form->painted_areas.empty());
    EXPECT_EQ(hosted.form->painted_areas[0], c.form_area);
  }
}

// A form that waits for a picture read whole shows at once but is neither
// painted nor ticked until the reader wakes the host; a close abandons the
// reading.
TEST(WindowHostTest, WaitingFormIsPaintedOnceWoken) {
  FakeWindow window(200, 100);
  Hosted hosted;
  Host(window, hosted, /*waiting=*/true);
  hosted.host->Show();
  window.host()->Exposed({Rect{0, 0, 200, 100}});
  EXPECT_EQ(window.shows, 1);
  EXPECT_TRUE(window.painted.empty());
  hosted.wake();
  RunUntil([&] { return hosted.form->ticks > 0; });
  EXPECT_EQ(window.painted,
            (std::vector<std::vector<Rect>>{{{0, 0, 200, 100}}}));
  EXPECT_GT(hosted.form->ticks, 0);
  hosted.host->Close();
  EXPECT_TRUE(hosted.form->abandoned);
  EXPECT_EQ(hosted.closed, 1);
}

// A picture that comes band by band is painted as it comes, each band only
// where something is to be repainted, from the window's first exposure on
// (a band that comes before it waits for it); the ticks start once it is
// all there. What is exposed above the bands that have passed, and what
// a tick changed that the form cannot paint, come with the picture read
// again.
TEST(WindowHostTest, BandsPaintWhatIsPendingInTheirRows) {
  FakeWindow window(200, 100);
  Hosted hosted;
  Host(window, hosted, /*waiting=*/true);
  hosted.form->bands = {{0, 0, 200, 40}, {0, 40, 200, 40}, {0, 80, 200, 20}};
  hosted.host->Show();
  hosted.wake();
  RunUntil([&] { return hosted.form->held.has_value(); });
  EXPECT_TRUE(window.painted.empty());
  window.host()->Exposed({Rect{0, 0, 200, 100}});
  ASSERT_EQ(window.painted.size(), 1u);
  EXPECT_EQ(window.painted[0], (std::vector<Rect>{{0, 0, 200, 40}}));
  hosted.form->paintable = {0, 0, 200, 30};
  window.host()->Exposed({Rect{10, 20, 10, 30}});
  RunUntil([&] { return hosted.form->read_again > 0; });
  EXPECT_EQ(hosted.form->ticks, 0);
  RunUntil([&] { return !hosted.form->waiting; });
  EXPECT_EQ(window.painted, (std::vector<std::vector<Rect>>{
                                {{0, 0, 200, 40}},
                                {{0, 40, 200, 40}, {10, 40, 10, 10}},
                                {{0, 80, 200, 20}},
                                {{10, 20, 10, 20}}}));
  EXPECT_EQ(hosted.form->read_again, 1);

  window.painted.clear();
  hosted.form->damage.Add({5, 5, 10, 10});
  hosted.form->damage.Add({100, 60, 10, 10});
  RunUntil([&] { return hosted.form->ticks > 0 && !hosted.form->waiting; });
  EXPECT_EQ(hosted.form->read_again, 2);
  EXPECT_EQ(window.painted, (std::vector<std::vector<Rect>>{
                                {{5, 5, 10, 10}}, {{100, 60, 10, 10}}}));
}

// A form without a band source is a plain module: whatever it would say
// about waiting or what it holds is never asked. It is painted at its first
// exposure, ticked at once and painted where a tick changed it.
TEST(WindowHostTest, FormWithoutBandSourceIsPaintedAndTickedAtOnce) {
  FakeWindow window(200, 100);
  Hosted hosted;
  Result<std::unique_ptr<WindowHost>> host = WindowHost::Create(
      window,
      [&hosted](int, int, std::function<void()> wake) {
        auto form = std::make_unique<FakeForm>();
        form->has_bands = false;
        form->waiting = true;
        form->paintable = {};
        form->wake = std::move(wake);
        hosted.form = form.get();
        return form;
      },
      [&hosted] { ++hosted.closed; });
  ASSERT_TRUE(host.ok()) << host.message();
  hosted.host = std::move(*host);
  hosted.host->Show();
  window.host()->Exposed({Rect{0, 0, 200, 100}});
  ASSERT_EQ(window.painted.size(), 1u);
  EXPECT_EQ(window.painted[0], (std::vector<Rect>{{0, 0, 200, 100}}));
  hosted.form->damage.Add({5, 5, 10, 10});
  RunUntil([&] { return window.painted.size() > 1; });
  ASSERT_EQ(window.painted.size(), 2u);
  EXPECT_EQ(window.painted[1], (std::vector<Rect>{{5, 5, 10, 10}}));
  EXPECT_GT(hosted.form->ticks, 0);
  EXPECT_EQ(hosted.form->read_again, 0);
  hosted.host->Close();
  EXPECT_FALSE(hosted.form->abandoned);
  EXPECT_EQ(hosted.closed, 1);
}

// The form judges a press in its own coordinates; one that ends the saver
// closes the window and the host once, however many requests follow.
TEST(WindowHostTest, PressTheFormJudgesClosesOnce) {
  FakeWindow window(100, 50);
  Hosted hosted;
  Host(window, hosted);
  hosted.host->Show();
  window.host()->ButtonPressed(50, 25, /*on_form=*/true);
  EXPECT_EQ(hosted.closed, 0);
  window.host()->ButtonPressed(90, 25, /*on_form=*/true);
  window.host()->CloseRequested();
  EXPECT_EQ(hosted.form->presses, (std::vector<Point>{{100, 50}, {180, 50}}));
  EXPECT_EQ(hosted.closed, 1);
  EXPECT_EQ(window.closes, 2);
}

// The focus that leaves the saver's windows ends it only once the changes
// have settled: a leave and an enter together (the focus passing from one
// of its windows to another) do not; a leave that stands does, once.
TEST(WindowHostTest, FocusGoneClosesOnceSettled) {
  FakeWindow window(200, 100);
  Hosted hosted;
  Host(window, hosted);
  hosted.host->Show();
  window.host()->FocusChanged(true);
  window.host()->FocusChanged(false);
  window.host()->FocusChanged(true);
  RunFor(700);
  EXPECT_EQ(hosted.closed, 0);
  window.host()->FocusChanged(false);
  const gint64 start = g_get_monotonic_time();
  RunUntil([&] { return hosted.closed > 0; });
  EXPECT_EQ(hosted.closed, 1);
  EXPECT_LT(g_get_monotonic_time() - start, G_USEC_PER_SEC);
  window.host()->FocusChanged(false);
  RunFor(500);
  EXPECT_EQ(hosted.closed, 1);
  EXPECT_EQ(window.closes, 1);
}

}  // namespace
}  // namespace mozaru::platform
