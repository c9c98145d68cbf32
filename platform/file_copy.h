#pragma once

#include <sys/types.h>

#include <string>

namespace mozaru::setup {

struct CopyResult {
  bool copied = false;
  // Why nothing was copied; empty when the copy was made.
  std::string reason;
};

// Copies `source` to `target` only when nothing at all is at `target`: not a
// file, not a directory, not a link (even a dangling one, which is never
// followed). A copy that breaks off removes what it had written, so a later
// run is not blocked by a half picture.
CopyResult CopyIfAbsent(const std::string& source, const std::string& target);

// Copies `source` over `target` so that `target` is, at every moment, either
// the old file or the complete new one: the copy is written to a temporary
// file in the target's folder, flushed to disk and renamed over `target`.
// The new file gets `mode`. On failure the temporary file is removed and
// `target` is as it was.
CopyResult CopyReplacing(const std::string& source, const std::string& target,
                         mode_t mode);

}  // namespace mozaru::setup
