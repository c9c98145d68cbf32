#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/background_pipeline.h"
#include "model/engine.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/font_pages.h"
#include "platform/hosted_form.h"
#include "platform/jpeg.h"
#include "platform/program_folder.h"

namespace mozaru {

// The full-screen saver form without its window: the background picture,
// the frame, the sixteen tiles, the count label and the eight strips, kept
// in step with the engine. It can be ticked by hand and painted into any
// cairo target; a window host (platform/window_host.h) presents it, ticks it
// and asks it which pointer events end the saver.
class TMozaruSaverForm : public platform::HostedForm {
 public:
  // Runs the creation sequence. The background pictures come from
  // `folders`, the user's own before the shipped ones. Without `on_read` a
  // puzzle start waits until its background picture is read, and the
  // picture is kept whole. With it, a window that must keep serving events
  // meanwhile is told when the picture is read (see Waiting), and unless
  // the window paints the form scaled (BackgroundPipeline) the picture comes
  // band by band and is kept only where ticks repaint it.
  TMozaruSaverForm(const Layout& layout, platform::DataFolders folders,
                   IdiomList user_idioms, const SaverSettings& settings,
                   Generator& generator, BackgroundRead on_read = {});

  // One step tick, after waiting events have run. While a background is
  // being read the puzzle waits for it: the tick does nothing.
  void Timer1Timer();

  // Whether a background picture is still being read. Until it is shown
  // the form must not be painted, as it has no background then, except in
  // the rows of the band it holds (see BackgroundPipeline).
  bool Waiting() const { return background_.Waiting(); }

  // Lays out the numbers the count of this puzzle runs down through, when
  // its start left them for later: the first puzzle does, so that they do
  // not hold up the first frame. A window calls this once it is idle after
  // showing; otherwise the next tick does it.
  void Idle() override;

  // Paints the form, or only what lies in `clip`.
  void Paint(cairo_t* cr, const std::optional<Rect>& clip = std::nullopt) const;
  void Paint(cairo_t* cr, const Rect& area) const override {
    Paint(cr, std::optional<Rect>(area));
  }

  // What changed since the last call.
  Damage TakeDamage() override;

  // What a window host asks of the form.
  platform::BandSource* band_source() override { return &background_; }
  int width() const override { return engine_.layout().width; }
  int height() const override { return engine_.layout().height; }
  int interval_ms() const override { return engine_.interval_ms(); }
  int QuietTicks() const override { return engine_.QuietTicks(); }
  void Tick() override { Timer1Timer(); }

  // True where the background is uncovered: only there can the mouse end
  // the saver. A mouse event goes to the top-most control under it.
  bool OverBackground(int x, int y) const {
    return controls_.HitTest(x, y) == &image1_;
  }

  // The dismissal rules: whether the saver closes for a mouse event at
  // (x, y) in the form. A button press over the background closes it at
  // once; a move over the background only once the grace counter is past 2,
  // so the jitter of the first ticks does not end it. Events over the
  // board, the count label or a visible strip never close it.
  bool ButtonPressed(int x, int y) const override {
    return OverBackground(x, y);
  }
  bool PointerMoved(int x, int y) const override {
    return PointerMovedOutside() && OverBackground(x, y);
  }
  // The same rules for the monitors that the form does not cover: their
  // black cover is background everywhere.
  bool ButtonPressedOutside() const override { return true; }
  bool PointerMovedOutside() const override {
    return engine_.grace_counter() > 2;
  }
  // Where no grab can hold the keyboard (Wayland), the focus stands in for
  // it: once one of the saver's windows has had the focus, the focus gone
  // to anything else (another window, the shell's overview or window
  // switcher, the lock screen) ends the saver as a click does, for the
  // keys would reach that instead.
  void FocusChanged(bool ours) override {
    had_focus_ = had_focus_ || ours;
    focused_ = ours;
  }
  bool FocusGone() const override { return had_focus_ && !focused_; }

  const SaverEngine& engine() const { return engine_; }
  // The picture file that the current puzzle asked for, and whether it
  // could be shown.
  std::string BackgroundPath() const;
  bool background_loaded() const { return background_.background_loaded(); }

 private:
  void Sync();
  void WipeStrips();
  void DrawStrips();

  SaverEngine engine_;
  platform::DataFolders folders_;
  // Before the controls, which set their text in its fonts.
  platform::FontPages font_pages_;

  platform::BackgroundControl image1_;
  platform::ShapeControl shape1_;
  std::array<std::unique_ptr<platform::LabelControl>, kTileCount> tiles_;
  platform::LabelControl lbl_count_;
  std::array<std::unique_ptr<platform::StripCanvas>, kColumnCount>
      meaning_strips_;  // Image2 to Image5
  std::array<std::unique_ptr<platform::StripCanvas>, kColumnCount>
      reading_strips_;  // Image6 to Image9
  platform::ControlList controls_;

  int synced_puzzle_ = 0;
  bool strips_drawn_ = false;
  bool count_ahead_pending_ = false;
  BackgroundPipeline background_;  // brings image1_ its picture
  bool had_focus_ = false;         // one of the saver's windows had the focus
  bool focused_ = false;           // one has it now
};

// Makes the running saver form for one layout, for a window. The window
// passes what tells it that a background picture is read.
using SaverFormFactory = std::function<std::unique_ptr<TMozaruSaverForm>(
    const Layout& layout, BackgroundRead on_read)>;

}  // namespace mozaru
