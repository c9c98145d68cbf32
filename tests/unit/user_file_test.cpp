#include "forms/user_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mozaru {
namespace {

namespace fs = std::filesystem;

class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "user_file_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
  }
  static void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string folder_;
};

TEST_F(UserFileTest, CreatesOnlyWhatIsMissing) {
  const std::string path = folder_ + "jukugo.txt";
  ASSERT_EQ(CreateFileIfMissing(path), std::nullopt);
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(fs::file_size(path), 0u);

  Write(path, "一期一会\n");
  EXPECT_EQ(CreateFileIfMissing(path), std::nullopt);
  EXPECT_EQ(Read(path), "一期一会\n");
}

// A link at the path is the user's way of keeping the file elsewhere: it is
// left as it is, also when it points nowhere yet, and its target is neither
// created nor truncated here.
TEST_F(UserFileTest, LeavesALinkAlone) {
  const std::string path = folder_ + "jukugo.txt";
  const std::string target = folder_ + "elsewhere.txt";
  fs::create_symlink(target, path);
  EXPECT_EQ(CreateFileIfMissing(path), std::nullopt);
  EXPECT_FALSE(fs::exists(target));

  Write(target, "keep");
  EXPECT_EQ(CreateFileIfMissing(path), std::nullopt);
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
    EXPECT_EQ(CreateFileIfMissing(c.path),
              "ファイル " + c.path + " を作成できません");
  }
  EXPECT_EQ(Read(folder_ + "plain"), "x");
}

TEST_F(UserFileTest, OpensTheIdiomFileOnlyWhenItExists) {
  std::vector<std::string> opened;
  const FileOpener open = [&](const std::string& path) {
    opened.push_back(path);
  };
  const std::string path = folder_ + "jukugo.txt";
  EXPECT_EQ(OpenUserIdiomFile(folder_, open), std::nullopt);
  EXPECT_EQ(OpenUserIdiomFile(folder_, open), std::nullopt);
  EXPECT_EQ(opened, (std::vector<std::string>{path, path}));
  EXPECT_EQ(fs::file_size(path), 0u);

  opened.clear();
  const std::string missing = folder_ + "gone/";
  EXPECT_EQ(OpenUserIdiomFile(missing, open),
            "ファイル " + missing + "jukugo.txt を作成できません");
  EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace mozaru
