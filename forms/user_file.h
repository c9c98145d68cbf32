#pragma once

#include <functional>
#include <optional>
#include <string>

namespace mozaru {

// Makes sure a file exists at `path` without ever touching one that is
// already there: an empty file is created only when nothing stands at the
// path, so a file that appears meanwhile is not truncated either. A folder
// at the path is not a file and counts as a failure. The result is the
// message "ファイル <path> を作成できません" when no file could be had.
std::optional<std::string> CreateFileIfMissing(const std::string& path);

using FileOpener = std::function<void(const std::string& path)>;

// The work of the dialog's "追加" button: jukugo.txt in `data_folder`
// (which ends with '/') is created when missing and then handed to `open`,
// whose success is not our concern: the user sees their editor or not.
// Nothing is opened when the file cannot be created.
std::optional<std::string> OpenUserIdiomFile(const std::string& data_folder,
                                             const FileOpener& open);

}  // namespace mozaru
