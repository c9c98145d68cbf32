#pragma once

#include <sys/types.h>

#include <string>

#include "base/result.h"

namespace mozaru::setup {

// Copies `source` to `target` only when nothing at all is at `target`: not a
// file, not a directory, not a link (even a dangling one, which is never
// followed). A copy that breaks off removes what it had written, so a later
// run is not blocked by a half picture.
Status CopyIfAbsent(const std::string& source, const std::string& target);

// Copies `source` over `target` so that `target` is, at every moment, either
// the old file or the complete new one (see platform::ReplaceFile). A file
// that is replaced keeps its permissions, a new one gets `mode` less the
// umask. On failure `target` is as it was.
Status CopyReplacing(const std::string& source, const std::string& target,
                     mode_t mode);

}  // namespace mozaru::setup
