#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/result.h"

namespace mozaru::platform {

// Files of other programs that the installer edits for the user (the
// xscreensaver preferences, a desktop entry). A link at such a path is never
// followed: whoever planted it may point it at a file the user would not
// want rewritten, so the installer reports it and leaves it alone.
enum class Found {
  kNothing,  // no file at the path
  kFile,     // a regular file, read
  kLink,     // a symbolic link, not followed and not read
  kOther,    // a folder, a FIFO, a device: not read
};

struct ConfigFile {
  Found found = Found::kNothing;
  std::string bytes;
  mode_t mode = 0644;  // the permission bits of a regular file
};

// Reads the file at `path` without following a link at its last part. A
// file larger than a few megabytes is no preferences file and fails.
Result<ConfigFile> ReadConfigFile(const std::string& path);

enum class Replacing {
  kNothing,  // fail when anything appeared at the path meanwhile
  kAFile,    // take the path over whatever stands there now
};

// Puts `bytes` at `path` so that it is, at every moment, either the old
// file (or none) or the whole new one: a hidden temporary file in the same
// folder, flushed to disk, renamed into place. The rename replaces a link
// that appeared meanwhile, never its target. A regular file that is
// replaced keeps its permissions; a new one gets `mode` less the umask.
Status WriteConfigFile(const std::string& path, std::string_view bytes,
                       mode_t mode, Replacing replacing);

// Removes the regular file at `path`; anything else there fails.
Status RemoveConfigFile(const std::string& path);

}  // namespace mozaru::platform
