/*
 * Checks how the user's idiom file is read, created and opened, using real files in a temporary
 * folder made for each test and removed after it. The reading tests put bytes or a folder at
 * UserIdiomPath and compare two calls: ReadUserIdiomFile reports the failure, while LoadUserIdioms
 * turns it into an empty list. The other tests call CreateFileIfMissing or OpenUserIdiomFile and
 * then look at the disk.
 */
#include "forms/user_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/support/limited_child.h"

namespace mozaru {
namespace {

namespace fs = std::filesystem;
using test::ChildEnd;
using test::RunWithinAddressSpace;

class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "user_file_test.XXXXXX").string();
    // mkdtemp writes the real name over the X's, so the pattern has to be a mutable string and
    // holds the folder's path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The slash matters: the tests append bare file names to folder_.
    folder_ = pattern + "/";
  }
  void TearDown() override {
    std::error_code ignored;
    // One test leaves the file with no permissions and others never create it, so an error here is
    // ignored.
    fs::permissions(UserIdiomPath(folder_), fs::perms::owner_all, ignored);
    fs::remove_all(folder_);
  }

  // A file that cannot be opened reads as an empty string, so an empty result does not prove that
  // the file exists.
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
  }
  // Replaces old content and follows a link. The temporary stream closes at the end of the
  // statement, so the next line can already read the bytes.
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string folder_;
};

// "疑心暗鬼", "意味", "ぎしんあんき" as a Windows editor saves them.
constexpr char kCp932Group[] =
    "\x8B\x5E\x90\x53\x88\xC3\x8B\x53\n\x88\xD3\x96\xA1\n"
    "\x82\xAC\x82\xB5\x82\xF1\x82\xA0\x82\xF1\x82\xAB\n";

TEST_F(UserFileTest, ReadsTheIdiomFileInTheDataFolder) {
  Write(UserIdiomPath(folder_), kCp932Group);
  // The name is spelled out here although the write went through UserIdiomPath, so the two must
  // agree on jukugo.txt.
  const Result<UserIdiomFile> file = ReadUserIdiomFile(folder_ + "jukugo.txt");
  ASSERT_TRUE(file) << file.message();
  EXPECT_EQ(file->encoding, TextEncoding::kCp932);
  const std::vector<IdiomEntry> expected = {
      {u"疑心暗鬼", u"意味", u"ぎしんあんき"}};
  EXPECT_EQ(file->idioms, expected);
  EXPECT_EQ(LoadUserIdioms(folder_), expected);
}

// A gigabyte file of holes after one group costs no gigabyte: read under
// an address-space limit far below its size, it gives its idiom.
TEST_F(UserFileTest, HugeSparseFileIsReadWithinLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the "
                  "limit leaves";
#endif
  const std::string path = UserIdiomPath(folder_);
  Write(path, kCp932Group);
  // Growing the file fills it with zeros, so a NUL directly follows the group's last line end. The
  // size is 1 GiB against a limit of 256 MiB, so the content cannot be held whole.
  fs::resize_file(path, int64_t{1} << 30);
  const ChildEnd end = RunWithinAddressSpace(size_t{256} << 20, [&] {
    const Result<UserIdiomFile> file = ReadUserIdiomFile(path);
    return file && file->idioms.size() == 1 ? 0 : 1;
  });
  ASSERT_TRUE(end.exited);
  EXPECT_EQ(end.code, 0);
}

TEST_F(UserFileTest, MissingIdiomFileGivesNoIdioms) {
  const Result<UserIdiomFile> file = ReadUserIdiomFile(UserIdiomPath(folder_));
  ASSERT_FALSE(file);
  EXPECT_TRUE(platform::IsMissing(file.error())) << file.message();
  EXPECT_TRUE(LoadUserIdioms(folder_).empty());
  EXPECT_TRUE(LoadUserIdioms(folder_ + "no such folder/").empty());
}

TEST_F(UserFileTest, UnreadableIdiomFileIsTreatedAsMissing) {
  // A folder at the path exists but has no text to read, which must not count as missing. This
  // half works for root too.
  ASSERT_TRUE(fs::create_directory(UserIdiomPath(folder_)));
  const auto expect_unreadable = [&] {
    const Result<UserIdiomFile> file =
        ReadUserIdiomFile(UserIdiomPath(folder_));
    ASSERT_FALSE(file);
    EXPECT_FALSE(platform::IsMissing(file.error()));
    EXPECT_FALSE(file.message().empty());
    EXPECT_TRUE(LoadUserIdioms(folder_).empty());
  };
  expect_unreadable();
  fs::remove(UserIdiomPath(folder_));

  // Permissions do not stop root, so this half means nothing there.
  if (geteuid() == 0) return;
  Write(UserIdiomPath(folder_), kCp932Group);
  ASSERT_EQ(chmod(UserIdiomPath(folder_).c_str(), 0), 0);
  expect_unreadable();
}

TEST_F(UserFileTest, CreatesOnlyWhatIsMissing) {
  const std::string path = folder_ + "jukugo.txt";
  ASSERT_TRUE(CreateFileIfMissing(path).ok());
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0u);

  // The content is not empty, so a second call that truncated the file would show.
  Write(path, "一期一会\n");
  EXPECT_TRUE(CreateFileIfMissing(path).ok());
  EXPECT_EQ(Read(path), "一期一会\n");
}

// A link at the path is the user's way of keeping the file elsewhere: it is
// left as it is, also when it points nowhere yet, and its target is neither
// created nor truncated here.
TEST_F(UserFileTest, LeavesALinkAlone) {
  const std::string path = folder_ + "jukugo.txt";
  const std::string target = folder_ + "elsewhere.txt";
  fs::create_symlink(target, path);
  EXPECT_TRUE(CreateFileIfMissing(path).ok());
  // Opening a dangling link with plain create flags would make its target, which this would catch.
  EXPECT_FALSE(fs::exists(target));

  Write(target, "keep");
  EXPECT_TRUE(CreateFileIfMissing(path).ok());
  EXPECT_EQ(Read(target), "keep");
  EXPECT_TRUE(fs::is_symlink(path));
}

TEST_F(UserFileTest, FailuresNameThePath) {
  const struct {
    const char* name;
    std::string path;
  } kCases[] = {
      {"no folder", folder_ + "gone/jukugo.txt"},
      {"folder is a file", folder_ + "plain/jukugo.txt"},
      {"a folder at the path", folder_ + "folder"},
  };
  Write(folder_ + "plain", "x");
  fs::create_directory(folder_ + "folder");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // The whole message is compared: three different causes give the same wording, and only the
    // path varies.
    EXPECT_EQ(CreateFileIfMissing(c.path).message(),
              "ファイル " + c.path + " を作成できません");
  }
  EXPECT_EQ(Read(folder_ + "plain"), "x");
}

TEST_F(UserFileTest, OpensTheIdiomFileOnlyWhenItExists) {
  std::vector<std::string> opened;
  // Records the paths instead of starting a program.
  const FileOpener open = [&](const std::string& path) {
    opened.push_back(path);
  };
  const std::string path = folder_ + "jukugo.txt";
  // The first call has to create the file, the second finds it there; both must hand the same path
  // to the opener.
  EXPECT_TRUE(OpenUserIdiomFile(folder_, open).ok());
  EXPECT_TRUE(OpenUserIdiomFile(folder_, open).ok());
  EXPECT_EQ(opened, (std::vector<std::string>{path, path}));
  EXPECT_EQ(fs::file_size(path), 0u);

  // Cleared so that the final check shows the opener was not called after the failed creation.
  opened.clear();
  const std::string missing = folder_ + "gone/";
  EXPECT_EQ(OpenUserIdiomFile(missing, open).message(),
            "ファイル " + missing + "jukugo.txt を作成できません");
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace mozaru
