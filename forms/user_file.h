#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "model/user_idioms.h"

namespace mozaru {

// Reads jukugo.txt at `path`, no further than kUserIdiomFileLimit bytes and
// its first NUL byte. Fails when the file is missing (platform::IsMissing
// tells that from the error) or cannot be read.
Result<UserIdiomFile> ReadUserIdiomFile(const std::string& path);

// The idioms of jukugo.txt in `data_folder`, which ends with '/'. A missing
// or unreadable file gives none: the saver starts without user idioms
// rather than not at all.
IdiomList LoadUserIdioms(const std::string& data_folder);

// Makes sure a file exists at `path` without ever touching one that is
// already there: an empty file is created only when nothing stands at the
// path, so a file that appears meanwhile is not truncated either. A folder
// at the path is not a file and counts as a failure. The error is
// "ファイル <path> を作成できません" when no file could be had.
Status CreateFileIfMissing(const std::string& path);

using FileOpener = std::function<void(const std::string& path)>;

// The work of the dialog's "追加" button: jukugo.txt in `data_folder`
// (which ends with '/') is created when missing and then handed to `open`,
// whose success is not our concern: the user sees their editor or not.
// Nothing is opened when the file cannot be created.
Status OpenUserIdiomFile(const std::string& data_folder,
                         const FileOpener& open);

}  // namespace mozaru
