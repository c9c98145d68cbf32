#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "forms/background_load.h"
#include "model/layout.h"
#include "platform/band_source.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/jpeg.h"

namespace mozaru {

// Runs on the thread that reads a background picture once it is read, so
// that a window can wake its own thread to show it.
using BackgroundRead = std::function<void()>;

// How the saver form's background comes to its background control: one
// reading at a time, whole or band by band, and one chain of what shows
// instead of a picture that cannot be read (the picture shown before, then
// the built-in one, then its plain fill). Without `on_read` a reading is
// waited for and the picture is kept whole; with it a window is told when
// something was read, and unless the window paints the form scaled the
// picture comes band by band and is kept only where ticks repaint it.
class BackgroundPipeline final : public platform::BandSource {
 public:
  // `image` is the form's background, one of `controls` (the form's paint
  // order), which both outlive the pipeline.
  BackgroundPipeline(const Layout& layout, platform::BackgroundControl& image,
                     const platform::ControlList& controls,
                     BackgroundRead on_read);

  // Starts reading the picture at `path` that a new puzzle asked for. The
  // reading runs on a thread of its own; without a window to tell, Settle
  // waits for it.
  void StartPuzzle(const std::string& path);
  void Settle();

  // Whether the picture a puzzle asked for could be shown.
  bool background_loaded() const { return loaded_; }
  // Whether all of the form is to be repainted since the last call: a
  // picture other than the one the engine thinks is on screen came.
  bool TakeRepaintAll();

  void PaintedScaled(bool scaled) override;
  bool Waiting() const override { return loading_ != nullptr; }
  // Shows the picture once its reading has ended, or takes the next band of
  // one read band by band, and gives true when nothing is being read any
  // more. A picture that could not be read brings the next of the chain.
  bool Arrived() override;
  std::optional<Rect> Band() const override;
  void BandPainted() override;
  bool CanPaint(const Rect& area) const override;
  void ReadAgain() override;
  void Abandon() override;

 private:
  // Which picture a reading brings: the one the puzzle asked for, the one
  // shown before it (that one could not be read), the one on screen once
  // more, or the built-in one.
  enum class Reading { kNew, kPrevious, kAgain, kBuiltIn };
  // Whether a reading keeps its picture whole or comes band by band.
  enum class Way { kWhole, kBands };

  bool Streamed() const { return on_read_ && !scaled_; }
  // `path` empty: the built-in picture, which is at hand at once when it is
  // kept whole. A whole picture is read into the memory of `recycled`.
  void Start(const std::string& path, Reading reading, Way way,
             platform::Surface recycled = {});
  // Takes the ended reading: shows what it brought, or starts the next of
  // the chain.
  void Finish();
  void FallBack(Reading failed, Way way);
  void ShowBuiltIn();

  const int width_;
  const int height_;
  const std::vector<Rect> kept_;  // what band by band is kept of it
  platform::BackgroundControl& image_;
  const platform::ControlList& controls_;
  const BackgroundRead on_read_;

  bool scaled_ = false;  // painted scaled: the picture is kept whole
  std::unique_ptr<BackgroundLoad> loading_;  // the picture being read
  Reading reading_ = Reading::kNew;          // what loading_ brings
  bool band_held_ = false;                   // a band of loading_ is in image_
  bool loaded_ = false;
  bool repaint_all_ = false;
  std::string shown_;  // the photo on screen; empty: none
  std::optional<platform::FileStamp> shown_stamp_;  // of its file when read
};

}  // namespace mozaru
