#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/result.h"
#include "platform/band_stream.h"
#include "platform/files.h"
#include "platform/jpeg.h"

namespace mozaru {

// One background picture read and stretched on a thread of its own, so that
// the thread that shows the saver can go on serving events meanwhile:
// whole, or handed over band by band as it is read.
class BackgroundLoad {
 public:
  // Starts reading `path` stretched to width x height, into the memory of
  // `recycled` (see platform::LoadStretchedJpegInto). `on_read`, when set,
  // runs on the reading thread once the picture is read or refused.
  BackgroundLoad(std::string path, int width, int height,
                 platform::Surface recycled, std::function<void()> on_read);
  // Starts reading `path` (empty: the built-in picture) band by band into
  // stream(), or says why there is no memory for the bands. `on_read` runs
  // on the reading thread whenever a band is filled, and once the reading
  // has ended.
  static Result<std::unique_ptr<BackgroundLoad>> Stream(
      std::string path, int width, int height, std::function<void()> on_read);
  // Abandons the reading if it still runs. A reading that was told to stop
  // ends within milliseconds and is waited for; one blocked in the file
  // system (a network folder that hung) is left to end on its own, so that
  // nothing waits for it: it then holds only what it shares with no one,
  // and `on_read` is never called again.
  ~BackgroundLoad();
  BackgroundLoad(const BackgroundLoad&) = delete;
  BackgroundLoad& operator=(const BackgroundLoad&) = delete;

  const std::string& path() const;
  // Whether the reading has ended.
  bool done() const;
  // The picture, or why there is none, once the reading has ended; waits
  // for that. Once only.
  Result<platform::JpegPicture> Take();

  // The bands, for a picture read band by band; null otherwise.
  platform::BandStream* stream() const;
  // Whether the picture read band by band came whole, once done().
  const Status& streamed() const;
  // The stamp of the file as its reading began, once done(): taken by the
  // reader, so that a folder that stopped answering holds up only it.
  const std::optional<platform::FileStamp>& stamp() const;

 private:
  struct Reading;
  explicit BackgroundLoad(std::shared_ptr<Reading> reading);

  std::shared_ptr<Reading> reading_;
  std::thread thread_;  // last: it starts once the rest is in place
};

}  // namespace mozaru
