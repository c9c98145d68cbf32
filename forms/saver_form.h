#pragma once

#include <cairomm/context.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/engine.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/jpeg.h"

namespace mozaru {

// The full-screen saver form without its window: the background picture,
// the frame, the sixteen tiles, the count label and the eight strips, kept
// in step with the engine. It can be ticked by hand and painted into any
// cairo target; the desktop window only presents it and forwards events.
class TMozaruSaverForm {
 public:
  // Runs the creation sequence. `data_folder` ends with a '/' and holds the
  // background pictures.
  TMozaruSaverForm(const Layout& layout, std::string data_folder,
                   IdiomList user_idioms, const SaverSettings& settings,
                   Generator& generator);

  // One step tick, after waiting events have run.
  void Timer1Timer();

  // Lays out the numbers the count of this puzzle runs down through, when
  // its start left them for later: the first puzzle does, so that they do
  // not hold up the first frame. A window calls this once it is idle after
  // showing; otherwise the next tick does it.
  void LayOutCountAhead();

  // Paints the form, or only what lies in `clip`.
  void Paint(const Cairo::RefPtr<Cairo::Context>& cr,
             const std::optional<Rect>& clip = std::nullopt) const;

  // What changed since the last call.
  Damage TakeDamage();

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
  bool ButtonPressed(int x, int y) const { return OverBackground(x, y); }
  bool PointerMoved(int x, int y) const {
    return PointerMovedOutside() && OverBackground(x, y);
  }
  // The same rules for the monitors that the form does not cover: their
  // black cover is background everywhere.
  bool ButtonPressedOutside() const { return true; }
  bool PointerMovedOutside() const { return engine_.grace_counter() > 2; }

  const SaverEngine& engine() const { return engine_; }
  // The picture file that the current puzzle asked for, and whether it
  // could be shown.
  std::string BackgroundPath() const;
  bool background_loaded() const { return background_loaded_; }

 private:
  void Sync();
  void WipeStrips();
  void DrawStrips();
  void ShowBackground(platform::JpegResult picture, const std::string& path);

  SaverEngine engine_;
  std::string data_folder_;

  platform::PictureControl image1_;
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
  bool background_loaded_ = false;
  bool repaint_all_ = false;
  std::string shown_background_;  // the photo on screen; empty: none
  std::optional<platform::FileStamp> shown_stamp_;  // of its file when read
};

}  // namespace mozaru
