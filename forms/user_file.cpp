#include "forms/user_file.h"

#include <algorithm>
#include <cerrno>

#include "base/utf.h"
#include "platform/cp932_table.h"
#include "platform/files.h"
#include "platform/i18n.h"

namespace mozaru {

Result<UserIdiomFile> ReadUserIdiomFile(const std::string& path) {
  MOZARU_TRY_ASSIGN(platform::FileBytes bytes,
                    platform::ReadFileBytes(path, kUserIdiomFileLimit));
  // A file cut at the limit is read to its last whole line: half a line
  // would be a wrong idiom, and half a character could make a UTF-8 file
  // look like Shift-JIS.
  std::string_view text = bytes.view();
  if (bytes.cut()) text = WholeLines(text);
  // The file's memory goes back behind the parser, so that a huge file and
  // its idioms are never held in full at once.
  UserIdiomFile file =
      ParseUserIdioms(text, platform::Cp932FromIconv,
                      [&](size_t offset) { bytes.ReleaseBefore(offset); });
  file.file_bytes =
      std::max(bytes.file_size(), static_cast<int64_t>(bytes.view().size()));
  if (bytes.cut() && file.text_end == TextEnd::kEndOfFile) {
    file.text_end = TextEnd::kSizeLimit;
  }
  return file;
}

IdiomList LoadUserIdioms(const std::string& data_folder) {
  Result<UserIdiomFile> file = ReadUserIdiomFile(UserIdiomPath(data_folder));
  return file ? std::move(file->idioms) : IdiomList();
}

Status CreateFileIfMissing(const std::string& path) {
  const Error failure{
      platform::WithValue(_("Cannot create the file %s"), path)};
  // The exclusive create makes the test for an existing file and the
  // creation one step, and never follows a link at the path to create its
  // target.
  Result<platform::FileDescriptor> created =
      platform::CreateExclusive(path, 0666);
  if (created) {
    // Nothing was written, so a failing close loses nothing.
    (void)created->Close();
    return {};
  }
  if (created.error().code != EEXIST) return failure;
  // A link is followed here on purpose: the user may keep their idioms
  // elsewhere, and an editor handed the link edits what it points at.
  if (platform::IsFolder(path)) return failure;
  return {};
}

Status OpenUserIdiomFile(const std::string& data_folder,
                         const FileOpener& open) {
  const std::string path = UserIdiomPath(data_folder);
  MOZARU_TRY(CreateFileIfMissing(path));
  open(path);
  return {};
}

}  // namespace mozaru
