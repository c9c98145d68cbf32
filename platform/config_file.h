#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/files.h"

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
  // Names the file has; a rename over one of them would part it from the
  // others, which would keep the old text.
  nlink_t links = 1;
  // The file's mode lets its owner write it, and this process may.
  bool writable = true;
  FileStamp stamp;  // the version that was read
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

// Replaces the file that `read` was read from, as WriteConfigFile does,
// but only while it is still what was read: another program that saved it
// meanwhile would lose its change. The file is looked at again just before
// the rename, and when it changed, nothing is written and this fails.
Status ReplaceConfigFile(const std::string& path, std::string_view bytes,
                         const ConfigFile& read);

// Removes the regular file at `path`; anything else there fails, and so
// does a file that is no longer what `read` holds, when it is given.
Status RemoveConfigFile(const std::string& path,
                        const ConfigFile* read = nullptr);

}  // namespace mozaru::platform
