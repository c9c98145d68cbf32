#include "forms/background_pipeline.h"

#include <utility>

#include "base/check.h"
#include "forms/design_picture.h"
#include "platform/pixels.h"

namespace mozaru {
namespace {

// The background that ticks between two puzzle starts can show: the row
// above the frame where the lifted tile waits (elsewhere the tiles stand in
// the frame, which is opaque), the count's box, and the gaps between the
// strips, which the strips' areas joined take in when the solved display
// shows them. A puzzle start, which hides the strips, reads the picture
// again.
std::vector<Rect> KeptAreas(const Layout& layout) {
  std::vector<Rect> areas{
      {layout.frame.left, layout.frame.top - layout.lift_height,
       layout.frame.width, layout.lift_height},
      layout.count_label};
  Rect strips = layout.meaning_strips[0];
  for (int i = 0; i < kColumnCount; ++i) {
    strips =
        strips.Union(layout.meaning_strips[i]).Union(layout.reading_strips[i]);
  }
  std::vector<Rect> gaps{strips};
  for (int i = 0; i < kColumnCount; ++i) {
    gaps = Subtract(Subtract(gaps, layout.meaning_strips[i]),
                    layout.reading_strips[i]);
  }
  areas.insert(areas.end(), gaps.begin(), gaps.end());
  return areas;
}

}  // namespace

BackgroundPipeline::BackgroundPipeline(const Layout& layout,
                                       platform::BackgroundControl& image,
                                       const platform::ControlList& controls,
                                       BackgroundRead on_read)
    : width_(layout.width),
      height_(layout.height),
      kept_(KeptAreas(layout)),
      image_(image),
      controls_(controls),
      on_read_(std::move(on_read)) {}

void BackgroundPipeline::StartPuzzle(const std::string& path) {
  // The files are looked at by their reader, so that a folder that stopped
  // answering never holds up the window's thread, and with it the
  // dismissal: with a window, the picture on screen chosen again is read
  // again, whether it changed or not. Without one nothing waits on this
  // thread, and an unchanged picture is not read twice.
  std::optional<platform::FileStamp> stamp;
  if (path == shown_ && !on_read_) stamp = platform::StampOf(path);
  if (path == shown_ && stamp && stamp == shown_stamp_) {
    // The picture on screen again, unchanged: nothing to read.
    loaded_ = true;
    return;
  }
  shown_stamp_ = stamp;
  if (Streamed()) {
    // All of the screen shows it, though the engine asks for that only
    // when it chose another picture than the one on screen.
    repaint_all_ = true;
    Start(path, Reading::kNew, Way::kBands);
    return;
  }
  // The new picture is read into the old one's memory, so that two
  // full-screen pictures (8 MB each at 1920x1080) are never held at once
  // and no fresh memory has to be faulted in: nothing paints before it is
  // read.
  Start(path, Reading::kNew, Way::kWhole,
        platform::Recyclable(image_.TakePicture(), width_, height_));
}

void BackgroundPipeline::Settle() {
  // Without a window to tell, the reading is waited for here.
  if (!on_read_) Arrived();
}

bool BackgroundPipeline::TakeRepaintAll() {
  return std::exchange(repaint_all_, false);
}

void BackgroundPipeline::Start(const std::string& path, Reading reading,
                               Way way, platform::Surface recycled) {
  if (way == Way::kWhole) {
    if (path.empty()) {
      ShowBuiltIn();
      return;
    }
    reading_ = reading;
    loading_ = std::make_unique<BackgroundLoad>(path, width_, height_,
                                                std::move(recycled), on_read_);
    return;
  }
  if (image_.keeps_whole()) image_.KeepOnly(kept_);
  Result<std::unique_ptr<BackgroundLoad>> load =
      BackgroundLoad::Stream(path, width_, height_, on_read_);
  if (!load) {
    // No memory for its bands: the next of the chain.
    Abandon();
    FallBack(reading, way);
    return;
  }
  reading_ = reading;
  loading_ = std::move(*load);
}

void BackgroundPipeline::ShowBuiltIn() {
  image_.KeepWhole();
  const Result<platform::Surface> picture = DesignPicture(width_, height_);
  if (picture && image_.set_picture(*picture)) return;
  // Without the memory for the picture its plain fill shows.
  (void)image_.set_picture({});
  image_.set_plain(kDesignPlain);
}

bool BackgroundPipeline::Arrived() {
  if (loading_ && loading_->stream() != nullptr) {
    if (band_held_) return false;
    // The bands of a picture that turned out unreadable are not shown.
    if (loading_->done() && !loading_->streamed()) {
      Finish();
      return !loading_;
    }
    if (const std::optional<platform::BandStream::Band> band =
            loading_->stream()->Take()) {
      if (!image_.ShowBand(band->data, band->stride, band->top, band->rows)) {
        // A band that cannot be shown is a picture that cannot be read.
        const Reading failed = reading_;
        Abandon();
        FallBack(failed, Way::kBands);
        return !loading_;
      }
      band_held_ = true;
      return false;
    }
    if (loading_->done()) Finish();
    return !loading_;
  }
  while (loading_ && (!on_read_ || loading_->done())) Finish();
  return !loading_;
}

// A picture that was read is shown; one that could not be read brings the
// next of the chain.
void BackgroundPipeline::Finish() {
  const std::unique_ptr<BackgroundLoad> load = std::move(loading_);
  const Reading reading = std::exchange(reading_, Reading::kNew);
  const Way way = load->stream() != nullptr ? Way::kBands : Way::kWhole;
  Result<platform::JpegPicture> picture = Error{"read band by band"};
  if (way == Way::kWhole) picture = load->Take();
  if (way == Way::kWhole ? !picture : !load->streamed()) {
    FallBack(reading, way);
    return;
  }
  if (reading == Reading::kNew) {
    loaded_ = true;
    shown_ = load->path();
  }
  // The file on screen changed since it was read: all of the screen is to
  // show it, not only what this reading painted.
  if (reading == Reading::kAgain && load->stamp() != shown_stamp_) {
    repaint_all_ = true;
  }
  shown_stamp_ = load->stamp();
  if (way == Way::kWhole) {
    // A picture of the form's size is shown as it is, with nothing made.
    (void)image_.set_picture(picture->surface);
    // The engine asks for the whole form only when it chose another
    // picture; the same one read anew may have changed on disk.
    repaint_all_ = true;
  }
}

// A picture that cannot be read leaves the one shown before it, read once
// more (a whole one was read into its memory), or else the built-in one,
// or at last that one's plain fill; the one shown instead is painted whole.
void BackgroundPipeline::FallBack(Reading failed, Way way) {
  loaded_ = false;
  repaint_all_ = true;
  if (failed == Reading::kNew && !shown_.empty()) {
    Start(shown_, Reading::kPrevious, way);
    return;
  }
  shown_.clear();
  shown_stamp_.reset();
  if (failed != Reading::kBuiltIn) {
    Start({}, Reading::kBuiltIn, way);
    return;
  }
  // The built-in picture itself would not come band by band.
  ShowBuiltIn();
}

std::optional<Rect> BackgroundPipeline::Band() const {
  if (!band_held_) return std::nullopt;
  // The stream gives the band it gave until it is released.
  const std::optional<platform::BandStream::Band> band =
      loading_->stream()->Take();
  MOZARU_CHECK(band.has_value());
  return Rect{0, band->top, width_, band->rows};
}

void BackgroundPipeline::BandPainted() {
  if (!band_held_) return;
  image_.EndBand();
  band_held_ = false;
  loading_->stream()->Release();
}

void BackgroundPipeline::Abandon() {
  image_.EndBand();
  band_held_ = false;
  loading_.reset();
  reading_ = Reading::kNew;
}

void BackgroundPipeline::PaintedScaled(bool scaled) {
  if (!on_read_ || scaled == scaled_) return;
  scaled_ = scaled;
  if (!scaled || image_.keeps_whole()) return;
  // A scaled paint needs the whole picture: the one being read, or else
  // the one on screen.
  const std::string path =
      loading_ && reading_ != Reading::kAgain ? loading_->path() : shown_;
  Abandon();
  image_.KeepWhole();
  repaint_all_ = true;
  Start(path, Reading::kNew, Way::kWhole);
}

bool BackgroundPipeline::CanPaint(const Rect& area) const {
  const Rect inside = area.Intersect({0, 0, width_, height_});
  if (inside.Empty()) return true;
  return image_.CanPaint(controls_.Uncovered(inside, image_));
}

void BackgroundPipeline::ReadAgain() {
  if (loading_ || !Streamed()) return;
  // Whether the file changed since it was read is for the reader to see
  // (Finish): a look at it here would hold up this thread, and with it the
  // dismissal, should its folder stop answering.
  Start(shown_, shown_.empty() ? Reading::kBuiltIn : Reading::kAgain,
        Way::kBands);
}

}  // namespace mozaru
