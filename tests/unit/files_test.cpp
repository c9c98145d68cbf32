#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace mozaru::platform {
namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "files_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern + "/";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  std::string Path(const std::string& name) const { return folder_ + name; }
  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string folder_;
};

// Only regular files are read. A FIFO must fail at once rather than wait
// for a writer that never comes, and a missing file must be told apart
// from one that is there but cannot be read.
TEST_F(FilesTest, ReadsOnlyRegularFiles) {
  Write(Path("plain"), std::string("a\0b", 3));
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(fs::create_directory(Path("folder")));
  Write(Path("big"), std::string(100, 'x'));

  const Result<std::string> plain = ReadWholeFile(Path("plain"));
  ASSERT_TRUE(plain.ok()) << plain.message();
  EXPECT_EQ(*plain, std::string("a\0b", 3));

  const struct {
    const char* name;
    int code;
    bool missing;
  } kRefused[] = {
      {"fifo", EINVAL, false},
      {"folder", EISDIR, false},
      {"gone", ENOENT, true},
      {"plain/below", ENOTDIR, true},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(c.name);
    const Result<std::string> read = ReadWholeFile(Path(c.name));
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, c.code);
    EXPECT_FALSE(read.message().empty());
    EXPECT_EQ(IsMissing(read.error()), c.missing);
    const Result<FileBytes> bytes = ReadFileBytes(Path(c.name));
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().code, c.code);
  }
  EXPECT_EQ(ReadWholeFile(Path("fifo")).message(), "not a regular file");

  const Result<std::string> too_big = ReadWholeFile(Path("big"), 99);
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.error().code, EFBIG);
  EXPECT_TRUE(ReadWholeFile(Path("big"), 100).ok());
}

// The bytes of a file whose memory goes back a page at a time: only whole
// pages before the offset go, the rest still reads as the file, and an
// empty file is an empty view.
TEST_F(FilesTest, FileBytesGivesBackOnlyWholePagesBehind) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string content(3 * page + 10, '\0');
  for (size_t i = 0; i < content.size(); ++i) {
    content[i] = static_cast<char>('a' + i % 26);
  }
  Write(Path("pages"), content);
  Write(Path("empty"), "");

  Result<FileBytes> bytes = ReadFileBytes(Path("pages"));
  ASSERT_TRUE(bytes.ok()) << bytes.message();
  EXPECT_EQ(bytes->view(), content);
  bytes->ReleaseBefore(2 * page - 1);
  const std::string_view view = bytes->view();
  EXPECT_EQ(view.substr(0, page), std::string(page, '\0'));
  EXPECT_EQ(view.substr(page), std::string_view(content).substr(page));

  const Result<FileBytes> empty = ReadFileBytes(Path("empty"));
  ASSERT_TRUE(empty.ok()) << empty.message();
  EXPECT_TRUE(empty->view().empty());
}

// The exclusive create fails on anything already at the path, a dangling
// link included, and never creates the link's target.
TEST_F(FilesTest, ExclusiveCreateNeverFollowsALink) {
  fs::create_symlink(Path("target"), Path("link"));
  Write(Path("old"), "keep");

  const struct {
    const char* name;
    int code;
  } kTaken[] = {{"link", EEXIST}, {"old", EEXIST}, {"gone/new", ENOENT}};
  for (const auto& c : kTaken) {
    SCOPED_TRACE(c.name);
    const Result<FileDescriptor> created = CreateExclusive(Path(c.name), 0644);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error().code, c.code);
    const Status filled = CreateFileWith(Path(c.name), "new", 0644);
    EXPECT_EQ(filled.message().rfind("cannot create " + Path(c.name), 0), 0u)
        << filled.message();
  }
  EXPECT_FALSE(fs::exists(Path("target")));
  EXPECT_EQ(Read(Path("old")), "keep");

  const mode_t old_mask = umask(0);
  const Status filled = CreateFileWith(Path("new"), "fresh", 0640);
  umask(old_mask);
  ASSERT_TRUE(filled.ok()) << filled.message();
  EXPECT_EQ(Read(Path("new")), "fresh");
  EXPECT_EQ(fs::status(Path("new")).permissions() & fs::perms::all,
            fs::perms(0640));
}

// A replacement that breaks off, here on the file size limit as on a full
// disk, leaves the old file whole and no temporary copy; so does one that
// is refused before anything is written.
TEST_F(FilesTest, FailedReplacementKeepsTheOldFile) {
  Write(Path("data"), "old");
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status cut = ReplaceFile(Path("data"), std::string(4096, 'x'),
                                 ReplaceKind::kEditInPlace);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous_handler);

  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error().code, EFBIG);
  EXPECT_EQ(cut.message().rfind("cannot write " + Path("data") + ": ", 0), 0u)
      << cut.message();
  EXPECT_EQ(Read(Path("data")), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"data"});

  ASSERT_TRUE(fs::create_directory(Path("folder")));
  EXPECT_FALSE(
      ReplaceFile(Path("folder"), "new", ReplaceKind::kEditInPlace).ok());
  EXPECT_FALSE(ReplaceFile(Path("folder"), "new", ReplaceKind::kNewFile).ok());
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  EXPECT_FALSE(
      ReplaceFile(Path("gone/data"), "new", ReplaceKind::kNewFile).ok());
  EXPECT_EQ(Names(), (std::set<std::string>{"data", "folder"}));
}

// An edit in place writes through a link and keeps the file's mode; a new
// file takes the place of the link with the mode it is given.
TEST_F(FilesTest, ReplacementKinds) {
  Write(Path("real"), "old");
  ASSERT_EQ(chmod(Path("real").c_str(), 0600), 0);
  fs::create_symlink(Path("real"), Path("link"));

  ASSERT_TRUE(
      ReplaceFile(Path("link"), "edited", ReplaceKind::kEditInPlace).ok());
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(Read(Path("real")), "edited");
  EXPECT_EQ(fs::status(Path("real")).permissions() & fs::perms::all,
            fs::perms(0600));

  ASSERT_TRUE(
      ReplaceFile(Path("link"), "new", ReplaceKind::kNewFile, 0755).ok());
  EXPECT_FALSE(fs::is_symlink(Path("link")));
  EXPECT_EQ(Read(Path("link")), "new");
  EXPECT_EQ(fs::status(Path("link")).permissions() & fs::perms::all,
            fs::perms(0755));
  EXPECT_EQ(Read(Path("real")), "edited");
  EXPECT_EQ(Names(), (std::set<std::string>{"link", "real"}));
}

// A new file is made as open(2) makes one, its mode less the umask; a file
// that is replaced keeps the mode it had, whatever the umask.
TEST_F(FilesTest, NewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
  struct Case {
    const char* name;
    ReplaceKind kind;
    mode_t umask;
    mode_t mode;      // asked for
    int old_mode;     // of the file already there, or -1 for none
    mode_t expected;  // permission bits afterwards
  };
  const Case cases[] = {
      {"edit new strict", ReplaceKind::kEditInPlace, 077, 0666, -1, 0600},
      {"edit new group", ReplaceKind::kEditInPlace, 027, 0666, -1, 0640},
      {"new file strict", ReplaceKind::kNewFile, 077, 0666, -1, 0600},
      {"program strict", ReplaceKind::kNewFile, 077, 0777, -1, 0700},
      {"program shared", ReplaceKind::kNewFile, 002, 0777, -1, 0775},
      {"nothing there", ReplaceKind::kNothingThere, 077, 0666, -1, 0600},
      {"edit keeps", ReplaceKind::kEditInPlace, 077, 0666, 0664, 0664},
      {"new keeps", ReplaceKind::kNewFile, 077, 0777, 0751, 0751},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Path(c.name);
    if (c.old_mode >= 0) {
      Write(path, "old");
      ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.old_mode)), 0);
    }
    const mode_t saved = umask(c.umask);
    const Status written = ReplaceFile(path, "new", c.kind, c.mode);
    umask(saved);
    ASSERT_TRUE(written.ok()) << written.message();
    EXPECT_EQ(Read(path), "new");
    struct stat status {};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, c.expected);
  }

  const mode_t saved = umask(077);
  const Status created = CreateFileWith(Path("created"), "new", 0666);
  umask(saved);
  ASSERT_TRUE(created.ok()) << created.message();
  EXPECT_EQ(fs::status(Path("created")).permissions(), fs::perms(0600));
}

}  // namespace
}  // namespace mozaru::platform
