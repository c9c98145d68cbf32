// Files that users drop into the data folder, edit by hand or lock away, fed
// to the saver's readers, its form and its settings writer: each must give a
// defined result, lose nothing, and neither crash nor stall the saver.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/utf.h"
#include "forms/design_picture.h"
#include "forms/saver_form.h"
#include "forms/settings_file.h"
#include "forms/startup.h"
#include "forms/user_file.h"
#include "platform/cairo_ref.h"
#include "platform/files.h"
#include "platform/jpeg.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/limited_child.h"

// jpeglib.h uses FILE and size_t without declaring them, so it comes after
// <cstdio>.
#include <jpeglib.h>

namespace mozaru {
namespace {

namespace fs = std::filesystem;
using Bytes = std::string;
using test::ChildEnd;
using test::RunWithinAddressSpace;

constexpr uid_t kNobody = 65534;
constexpr int kCannotDropPrivileges = 77;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

long StatusKilobytes(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(field)) {
      return std::stol(line.substr(std::string_view(field).size()));
    }
  }
  return -1;
}

// Runs `check` in a child process and hands back what it returns: empty when
// all went well, else what went wrong. With `unprivileged`, a child of root
// first becomes nobody, so that file permissions stop it as they stop a
// user; nullopt when it could not.
std::optional<std::string> RunInChild(const std::function<std::string()>& check,
                                      bool unprivileged) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
         setuid(kNobody) != 0)) {
      _exit(kCannotDropPrivileges);
    }
    std::string result = check();
    std::string_view rest = result;
    while (!rest.empty()) {
      const ssize_t n = write(fds[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    std::fflush(nullptr);
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char chunk[4096];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) != 0;) {
    if (n > 0) result.append(chunk, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropPrivileges) {
    return std::nullopt;
  }
  if (WIFSIGNALED(status)) {
    result += "the child was killed by signal " +
              std::to_string(WTERMSIG(status)) + "\n";
  } else if (WEXITSTATUS(status) != 0) {
    result +=
        "the child exited with " + std::to_string(WEXITSTATUS(status)) + "\n";
  }
  return result;
}

// Collects what a check in a child process found wrong.
class Problems {
 public:
  void Expect(bool ok, const std::string& what) {
    if (!ok) text_ += what + "\n";
  }
  std::string text() const { return text_; }

 private:
  std::string text_;
};

// A JPEG of one colour, `sample` holding one value per component of `space`
// as libjpeg takes it.
Bytes SolidJpeg(int width, int height, J_COLOR_SPACE space,
                std::array<unsigned char, 4> sample, bool progressive = false) {
  test::EncodeOptions options;
  options.input_space = space;
  options.progressive = progressive;
  const int components = space == JCS_GRAYSCALE ? 1 : space == JCS_CMYK ? 4 : 3;
  const std::vector<unsigned char> bytes = test::EncodeJpeg(
      width, height, options, [&](int, int, unsigned char* pixel) {
        for (int i = 0; i < components; ++i) pixel[i] = sample[i];
      });
  return Bytes(bytes.begin(), bytes.end());
}

// The same picture claiming to be 65500 x 65500 pixels in its frame header.
Bytes ForgedSize(Bytes bytes) {
  size_t at = 2;
  while (at + 9 < bytes.size() &&
         static_cast<unsigned char>(bytes[at]) == 0xFF &&
         static_cast<unsigned char>(bytes[at + 1]) != 0xC0) {
    at += 2 + (static_cast<unsigned char>(bytes[at + 2]) << 8 |
               static_cast<unsigned char>(bytes[at + 3]));
  }
  for (const size_t offset : {at + 5, at + 7}) {
    bytes[offset] = static_cast<char>(0xFF);
    bytes[offset + 1] = static_cast<char>(0xDC);
  }
  return bytes;
}

Bytes PngBytes() {
  auto surface =
      platform::CreateImageSurface(CAIRO_FORMAT_RGB24, 32, 32).value();
  Bytes bytes;
  cairo_surface_write_to_png_stream(
      surface.get(),
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<Bytes*>(closure)->append(
            reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  return bytes;
}

Rgb PixelAt(const platform::Surface& surface, int x, int y) {
  cairo_surface_flush(surface.get());
  const unsigned char* row =
      cairo_image_surface_get_data(surface.get()) +
      static_cast<size_t>(y) * cairo_image_surface_get_stride(surface.get());
  const uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
  return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
          static_cast<uint8_t>(pixel)};
}

platform::Surface Paint(const TMozaruSaverForm& form) {
  const Layout& layout = form.engine().layout();
  auto surface = platform::CreateImageSurface(CAIRO_FORMAT_RGB24, layout.width,
                                              layout.height)
                     .value();
  form.Paint(platform::CreateContext(surface.get()).value().get());
  cairo_surface_flush(surface.get());
  return surface;
}

bool Near(Rgb a, Rgb b) {
  return std::abs(a.red - b.red) <= 8 && std::abs(a.green - b.green) <= 8 &&
         std::abs(a.blue - b.blue) <= 8;
}

std::string Describe(Rgb c) {
  return std::to_string(c.red) + "," + std::to_string(c.green) + "," +
         std::to_string(c.blue);
}

// Everything about a folder's entries that a reader could damage.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat status {};
    lstat(entry.path().c_str(), &status);
    std::string state = std::to_string(status.st_mode) + " " +
                        std::to_string(status.st_mtim.tv_sec) + "." +
                        std::to_string(status.st_mtim.tv_nsec);
    if (S_ISREG(status.st_mode) && (status.st_mode & S_IRUSR)) {
      state += " " + ReadAll(entry.path());
    }
    entries[entry.path().filename()] = state;
  }
  return entries;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename());
  }
  return names;
}

class BadInputTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = testing::TempDir() + "bad_input_test.XXXXXX";
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    // Open to other users, so that a child that has given up root meets the
    // permissions of each file rather than those of the folder.
    ASSERT_EQ(chmod(name.c_str(), 0755), 0);
    folder_ = name + "/";
  }

  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add,
                    ignored);
    for (const auto& entry : fs::directory_iterator(folder_, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all,
                      fs::perm_options::add | fs::perm_options::nofollow,
                      ignored);
    }
    fs::remove_all(folder_, ignored);
  }

  std::string Path(const std::string& name) const { return folder_ + name; }

  std::string folder_;
};

// --- Backgrounds ---------------------------------------------------------

enum class Kind { kFile, kDirectory, kFifo, kMissing };

struct Background {
  const char* name;
  Kind kind;
  Bytes bytes;
  std::optional<Rgb> colour;  // what the form shows; nothing when refused
};

// Each kind of picture file in turn as one of the four backgrounds, the
// form ticking from puzzle to puzzle as the saver does: a picture that can be
// shown is shown, any other keeps the one before it on screen, and the files
// stay as they were.
TEST_F(BadInputTest, BackgroundsOfEveryKindThroughTheSaverForm) {
  const Bytes good = SolidJpeg(64, 48, JCS_RGB, {255, 0, 0});
  const Bytes truncated = good.substr(0, good.size() / 2);
  Bytes corrupt = good;
  for (size_t i = good.size() / 2; i < good.size() - 2; i += 7) {
    corrupt[i] = static_cast<char>(0xFF);
  }
  const std::array<std::array<Background, 4>, 3> folders = {{
      {{{"progressive", Kind::kFile,
         SolidJpeg(64, 48, JCS_RGB, {255, 0, 0}, true), Rgb{255, 0, 0}},
        {"0-byte", Kind::kFile, "", std::nullopt},
        {"truncated", Kind::kFile, truncated, std::nullopt},
        {"corrupt", Kind::kFile, corrupt, std::nullopt}}},
      // Photoshop's CMYK: 255 means no ink.
      {{{"CMYK", Kind::kFile, SolidJpeg(64, 48, JCS_CMYK, {0, 255, 0, 255}),
         Rgb{0, 255, 0}},
        {"65500x65500 header", Kind::kFile, ForgedSize(good), std::nullopt},
        {"PNG named .jpg", Kind::kFile, PngBytes(), std::nullopt},
        {"directory", Kind::kDirectory, "", std::nullopt}}},
      {{{"greyscale", Kind::kFile, SolidJpeg(64, 48, JCS_GRAYSCALE, {128}),
         Rgb{128, 128, 128}},
        {"1x1", Kind::kFile, SolidJpeg(1, 1, JCS_RGB, {0, 0, 255}),
         Rgb{0, 0, 255}},
        {"FIFO", Kind::kFifo, "", std::nullopt},
        {"missing", Kind::kMissing, "", std::nullopt}}},
  }};
  const Layout layout = ComputeLayout(1024, 768, 96);
  int round = 0;
  for (const auto& backgrounds : folders) {
    const std::string data = Path("data" + std::to_string(round++) + "/");
    ASSERT_TRUE(fs::create_directory(data));
    for (int n = 0; n < 4; ++n) {
      const std::string path = data + "kabe" + std::to_string(n) + ".jpg";
      switch (backgrounds[n].kind) {
        case Kind::kFile:
          WriteFile(path, backgrounds[n].bytes);
          break;
        case Kind::kDirectory:
          ASSERT_TRUE(fs::create_directory(path));
          break;
        case Kind::kFifo:
          ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
          break;
        case Kind::kMissing:
          break;
      }
    }
    const auto before = Snapshot(data);

    testing::internal::CaptureStderr();
    Generator generator(5);
    std::unique_ptr<TMozaruSaverForm> form = CreateSaverForm(
        layout, ReadSaverStart(platform::DataFoldersIn(data)), generator);
    std::array<bool, 4> seen{};
    std::optional<Rgb> previous;
    for (int puzzle = 0; puzzle < 24; ++puzzle) {
      const Background& background = backgrounds[form->engine().background()];
      SCOPED_TRACE(std::string(background.name) + ", puzzle " +
                   std::to_string(puzzle));
      seen[form->engine().background()] = true;
      EXPECT_EQ(form->background_loaded(), background.colour.has_value());
      const Rgb corner = PixelAt(Paint(*form), 3, layout.height - 3);
      if (background.colour) {
        EXPECT_TRUE(Near(corner, *background.colour)) << Describe(corner);
      } else if (previous) {
        EXPECT_EQ(corner, *previous) << "the previous picture stays";
      }
      previous = corner;
      const int started = form->engine().puzzles_started();
      while (form->engine().puzzles_started() == started) form->Timer1Timer();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(seen, (std::array<bool, 4>{true, true, true, true}));
    EXPECT_EQ(Snapshot(data), before);
  }
}

// A screen whose picture does not fit in the memory the process may have
// still shows the form: every background is refused, the built-in one too,
// and its plain fill shows in their place. The child's address space has
// room for all but a picture of that size (a gigabyte).
TEST_F(BadInputTest, AScreenBeyondTheMemoryShowsThePlainFill) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the "
                  "limit leaves";
#endif
  const std::string data = Path("none/");
  ASSERT_TRUE(fs::create_directory(data));
  const ChildEnd end = RunWithinAddressSpace(size_t{512} << 20, [&] {
    Generator generator(5);
    const std::unique_ptr<TMozaruSaverForm> form = CreateSaverForm(
        ComputeLayout(16384, 16384, 96),
        ReadSaverStart(platform::DataFoldersIn(data)), generator);
    Result<platform::Surface> corner =
        platform::CreateImageSurface(CAIRO_FORMAT_RGB24, 4, 4);
    if (!corner) return 3;
    form->Paint(platform::CreateContext(corner->get()).value().get(),
                Rect{0, 0, 4, 4});
    return !form->background_loaded() && PixelAt(*corner, 1, 1) == kDesignPlain
               ? 0
               : 1;
  });
  ASSERT_TRUE(end.exited) << "the form gave up: signal " << end.signal;
  EXPECT_EQ(end.code, 0);
}

// Permissions stop only a user who is not root, so the readers and the
// writer run in a child that has given up root.
TEST_F(BadInputTest, UnreadableFilesAreRefusedAndKept) {
  const Bytes picture = SolidJpeg(16, 16, JCS_RGB, {255, 0, 0});
  for (int n = 0; n < 4; ++n) {
    WriteFile(Path("kabe" + std::to_string(n) + ".jpg"), picture);
  }
  WriteFile(Path("jukugo.txt"), "一石二鳥\n意味\nいっせきにちょう\n");
  WriteFile(Path("Data.ini"), "[Timer]\nInterval=750\n[TuikaOnly]\nAtai=1\n");
  for (const char* name : {"kabe0.jpg", "kabe1.jpg", "kabe2.jpg", "kabe3.jpg",
                           "jukugo.txt", "Data.ini"}) {
    ASSERT_EQ(chmod(Path(name).c_str(), 0), 0);
  }
  const auto before = Snapshot(folder_);

  const std::optional<std::string> problems = RunInChild(
      [&] {
        Problems p;
        const Result<platform::JpegPicture> decoded =
            platform::LoadStretchedJpeg(Path("kabe0.jpg"), 16, 16);
        p.Expect(!decoded &&
                     decoded.message().find("cannot open") != std::string::npos,
                 decoded ? "picture loaded" : "picture: " + decoded.message());
        p.Expect(!platform::LoadStretchedJpeg(Path("kabe1.jpg"), 64, 48),
                 "stretched picture loaded");

        const Result<UserIdiomFile> idioms =
            ReadUserIdiomFile(Path("jukugo.txt"));
        p.Expect(!idioms && !platform::IsMissing(idioms.error()) &&
                     !idioms.message().empty(),
                 "jukugo.txt read as found");
        p.Expect(LoadUserIdioms(folder_).empty(), "jukugo.txt gave idioms");

        const Result<SettingsText> text = ReadSettingsText(Path("Data.ini"));
        p.Expect(!text && !platform::IsMissing(text.error()) &&
                     !text.message().empty(),
                 "Data.ini read as found");
        p.Expect(ReadSettingsFile(Path("Data.ini")) == SettingsValues{},
                 "Data.ini gave values other than the defaults");
        // A file that cannot be read cannot be rewritten without losing
        // what it holds.
        p.Expect(SaveSettings(Path("Data.ini"), {.colour_by_idiom = true,
                                                 .interval_ms = 1250,
                                                 .only_user_idioms = true})
                         .message() == Path("Data.ini") + " に書き込めません",
                 "Data.ini saved over");

        Generator generator(1);
        std::unique_ptr<TMozaruSaverForm> form = CreateSaverForm(
            ComputeLayout(640, 480, 96),
            ReadSaverStart(platform::DataFoldersIn(folder_)), generator);
        p.Expect(!form->background_loaded(), "the form showed a background");
        p.Expect(form->engine().chooser().user_count() == 0,
                 "the form has user idioms");
        p.Expect(form->engine().interval_ms() == kDefaultIntervalMs,
                 "the form did not run at the default interval");
        for (int t = 0; t < 200; ++t) form->Timer1Timer();
        p.Expect(form->engine().puzzles_started() >= 2,
                 "the form did not go on to the next puzzle");
        return p.text();
      },
      /*unprivileged=*/true);
  if (!problems) GTEST_SKIP() << "cannot give up root";
  EXPECT_EQ(*problems, "");
  EXPECT_EQ(Snapshot(folder_), before);
}

// --- jukugo.txt ------------------------------------------------------------

TEST_F(BadInputTest, OddIdiomFiles) {
  constexpr size_t kMegabyte = 1 << 20;
  const std::string long_meaning(kMegabyte, 'x');
  std::string long_cp932;  // 意 repeated, in code page 932
  for (size_t i = 0; i < kMegabyte / 2; ++i) long_cp932 += "\x88\xD3";
  const struct {
    const char* name;
    std::string bytes;
    int64_t lines;
    std::vector<size_t> idioms;    // meaning lengths of the idioms read
    std::vector<int64_t> skipped;  // lengths of the skipped idiom lines
  } kCases[] = {
      {"only NULs", std::string(4096, '\0'), 0, {}, {}},
      {"a megabyte of meaning",
       "一石二鳥\n" + long_meaning + "\nいっせき\n",
       3,
       {long_meaning.size()},
       {}},
      {"a megabyte of CP932 meaning",
       "\x88\xEA\x90\xCE\x93\xF1\x92\xB9\n" + long_cp932 + "\nr\n",
       3,
       {kMegabyte / 2},
       {}},
      {"a megabyte of idiom line",
       long_meaning + "\nm\nr\n",
       3,
       {},
       {static_cast<int64_t>(long_meaning.size())}},
      {"a megabyte of bytes no code page maps",
       "abcd\n" + std::string(kMegabyte, '\xFD') + "\nr\n",
       3,
       {kMegabyte},
       {}},
      {"a megabyte without a line end", std::string(kMegabyte, 'y'), 1, {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path("jukugo.txt"), c.bytes);
    const Result<UserIdiomFile> file = ReadUserIdiomFile(Path("jukugo.txt"));
    ASSERT_TRUE(file) << file.message();
    EXPECT_EQ(file->line_count, c.lines);
    std::vector<size_t> meanings;
    for (const IdiomView entry : file->idioms) {
      meanings.push_back(entry.meaning.size());
    }
    EXPECT_EQ(meanings, c.idioms);
    std::vector<int64_t> skipped;
    for (const SkippedGroup& group : file->skipped) {
      skipped.push_back(group.length);
    }
    EXPECT_EQ(skipped, c.skipped);
  }
}

// A meaning and a reading of 8 MB each reach the strips, and an idiom with a
// character outside the BMP puts the whole surrogate pair on one tile.
// Drawing must not stall: before the strips drew only what fits on them,
// every solved display laid out each of the millions of characters on its
// own, for minutes. The child gives up after a minute, long before ctest
// would, and says why.
TEST_F(BadInputTest, LongAndSplitTextOnTheForm) {
  const std::string meaning(8 << 20, 'm');
  const std::string reading(8 << 20, 'r');
  WriteFile(Path("jukugo.txt"), "𠮷日良辰\n" + meaning + "\n" + reading + "\n");
  WriteFile(Path("Data.ini"), "[TuikaOnly]\nAtai=1\n");
  const std::optional<std::string> problems = RunInChild(
      [&] {
        Problems p;
        alarm(60);
        testing::internal::CaptureStderr();
        Generator generator(2);
        std::unique_ptr<TMozaruSaverForm> form = CreateSaverForm(
            ComputeLayout(1024, 768, 96),
            ReadSaverStart(platform::DataFoldersIn(folder_)), generator);
        p.Expect(form->engine().chooser().only_user_idioms(),
                 "the user idiom was not read");
        int solved_displays = 0;
        bool whole_pair = false;
        bool split_pair = false;
        for (int t = 0; t < 300; ++t) {
          const bool was_visible = form->engine().strips_visible();
          form->Timer1Timer();
          for (int k = 0; k < kTileCount; ++k) {
            const std::u16string caption = form->engine().Caption(k);
            whole_pair = whole_pair || caption == u"𠮷";
            split_pair =
                split_pair || (caption.size() == 1 && IsSurrogate(caption[0]));
          }
          if (!form->engine().strips_visible() || was_visible) continue;
          ++solved_displays;
          // Ink in the first column of every meaning strip: the text was
          // drawn, not dropped.
          const auto frame = Paint(*form);
          const Layout& layout = form->engine().layout();
          for (int i = 0; i < kColumnCount; ++i) {
            const Rect strip = layout.meaning_strips[i];
            int ink = 0;
            for (int y = strip.top; y < strip.bottom(); ++y) {
              ink += PixelAt(frame, strip.left + 32, y) == kMeaningTextColour;
            }
            p.Expect(ink > 20, "no text on meaning strip " + std::to_string(i));
          }
        }
        p.Expect(solved_displays >= 3, "too few solved displays");
        p.Expect(whole_pair, "no tile held the whole surrogate pair");
        p.Expect(!split_pair, "a tile held half a surrogate pair");
        const std::string errors = testing::internal::GetCapturedStderr();
        p.Expect(errors.empty(), "printed: " + errors);
        return p.text();
      },
      /*unprivileged=*/false);
  ASSERT_TRUE(problems);
  EXPECT_EQ(*problems, "");
}

// A file of 100 MB of ordinary groups parses in one pass: the peak is the
// file and the entries read from it, with no further copy of the text.
TEST_F(BadInputTest, HundredMegabyteIdiomFile) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "AddressSanitizer's own bookkeeping would be measured too";
#endif
  const std::string group =
      "一石二鳥\n一つのことで二つの得をすること\nいっせきにちょう\n";
  const size_t groups = (100u << 20) / group.size();
  {
    std::ofstream out(Path("jukugo.txt"), std::ios::binary);
    for (size_t i = 0; i < groups; ++i) out << group;
  }
  const std::optional<std::string> problems = RunInChild(
      [&] {
        Problems p;
        // Forget the peak that the test process reached before: the child
        // measures only its own work.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long start = StatusKilobytes("VmRSS:");
        const Result<UserIdiomFile> read =
            ReadUserIdiomFile(Path("jukugo.txt"));
        const long peak = StatusKilobytes("VmHWM:");
        if (!read) return "jukugo.txt: " + read.message();
        const UserIdiomFile& file = *read;
        std::printf(
            "100 MB jukugo.txt: %zu idioms, RSS %ld kB before, peak "
            "%ld kB\n",
            file.idioms.size(), start, peak);
        // Only the whole lines within the limit are read, and the group
        // that the limit cuts is no idiom.
        p.Expect(file.idioms.size() == kUserIdiomFileLimit / group.size(),
                 "not every idiom within the limit was read");
        p.Expect(file.text_end == TextEnd::kSizeLimit,
                 "the limit was not reported");
        p.Expect(file.skipped_count == 0, "groups were skipped");
        // The head of the file, about 180 bytes for each of its 400,000
        // entries and the slack of a growing table: well below 768 MB.
        p.Expect(peak - start < 768 * 1024,
                 "the peak grew by " + std::to_string((peak - start) / 1024) +
                     " MB");
        return p.text();
      },
      /*unprivileged=*/false);
  ASSERT_TRUE(problems);
  EXPECT_EQ(*problems, "");
}

// --- Data.ini ----------------------------------------------------------------

// Sections and keys given twice: the reader's rule is that the last value
// counts, and a save writes the one entry that is read back, keeping the
// other keys of both sections.
TEST_F(BadInputTest, DuplicateSettingsSections) {
  WriteFile(Path("Data.ini"),
            "[Timer]\nInterval=500\nFirst=1\n[ColorSelect]\nAtai=0\n"
            "[timer]\nInterval=750\nInterval=1250\nSecond=2\n");
  EXPECT_EQ(ReadSettingsFile(Path("Data.ini")).interval_ms, 1250);
  ASSERT_TRUE(SaveSettings(Path("Data.ini"), {.colour_by_idiom = true,
                                              .interval_ms = 1000,
                                              .only_user_idioms = false})
                  .ok());
  EXPECT_EQ(ReadSettingsFile(Path("Data.ini")),
            (SettingsValues{.colour_by_idiom = true,
                            .interval_ms = 1000,
                            .only_user_idioms = false}));
  const std::string text = ReadAll(Path("Data.ini"));
  EXPECT_NE(text.find("First=1"), std::string::npos) << text;
  EXPECT_NE(text.find("Second=2"), std::string::npos) << text;
}

// Random bytes, line ends and NULs among them, never crash the reader and
// read as the defaults.
TEST_F(BadInputTest, GarbageSettingsFile) {
  std::mt19937 random(8);
  for (int round = 0; round < 200; ++round) {
    std::string bytes(random() % 2048, ' ');
    for (char& c : bytes) c = static_cast<char>(random());
    WriteFile(Path("Data.ini"), bytes);
    const Result<SettingsText> text = ReadSettingsText(Path("Data.ini"));
    ASSERT_TRUE(text) << text.message();
    EXPECT_EQ(ToSettingsValues(*text), SettingsValues{}) << round;
  }
}

// The user made the file or its folder read-only: the save fails and the
// file stays, as it would if the file were written in place. Replacing it
// through a rename would go around the read-only mark.
TEST_F(BadInputTest, ReadOnlySettingsFileIsNotReplaced) {
  const std::string old = "[Timer]\nInterval=750\n";
  WriteFile(Path("Data.ini"), old);
  ASSERT_EQ(chmod(Path("Data.ini").c_str(), 0444), 0);
  if (geteuid() == 0) {
    // The child owns the folder and the file, so only the mode bits can
    // stop it.
    ASSERT_EQ(chown(folder_.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(Path("Data.ini").c_str(), kNobody, kNobody), 0);
  }
  const std::optional<std::string> problems = RunInChild(
      [&] {
        Problems p;
        p.Expect(SaveSettings(Path("Data.ini"), {.colour_by_idiom = true,
                                                 .interval_ms = 1250,
                                                 .only_user_idioms = true})
                         .message() == Path("Data.ini") + " に書き込めません",
                 "a read-only Data.ini was saved over");
        p.Expect(ReadAll(Path("Data.ini")) == old, "Data.ini changed");
        // Writable again, the same save goes through: the mode alone
        // stopped it.
        p.Expect(chmod(Path("Data.ini").c_str(), 0644) == 0, "chmod failed");
        p.Expect(SaveSettings(Path("Data.ini"), {.colour_by_idiom = true,
                                                 .interval_ms = 1250,
                                                 .only_user_idioms = true})
                     .ok(),
                 "a writable Data.ini could not be saved");
        // A read-only folder stops the save as well, and leaves no copy.
        p.Expect(chmod(folder_.c_str(), 0555) == 0, "chmod failed");
        p.Expect(SaveSettings(Path("Data.ini"), {.colour_by_idiom = false,
                                                 .interval_ms = 500,
                                                 .only_user_idioms = false})
                         .message() == Path("Data.ini") + " に書き込めません",
                 "Data.ini in a read-only folder was saved over");
        return p.text();
      },
      /*unprivileged=*/true);
  if (!problems) GTEST_SKIP() << "cannot give up root";
  EXPECT_EQ(*problems, "");
  EXPECT_EQ(ReadSettingsFile(Path("Data.ini")),
            (SettingsValues{.colour_by_idiom = true,
                            .interval_ms = 1250,
                            .only_user_idioms = true}));
  EXPECT_EQ(Names(folder_), std::set<std::string>{"Data.ini"});
}

// The four value sets that the killed writer cycles through. The interval
// tells the sets apart; the two flags follow a pattern of their own.
SettingsValues ValueSet(int k) {
  return {.colour_by_idiom = k % 2 == 1,
          .interval_ms = 600 + k % 4,
          .only_user_idioms = k % 4 >= 2};
}

// Which set a file state belongs to: set j in full, or set j with the first
// one or two entries (in the order SaveSettings writes them) already taken
// from the next set or still left from the one before. Anything else means
// an entry was lost or the file was cut.
std::optional<int> StateOfSave(const SettingsText& text) {
  const std::optional<int32_t> interval = ParseIniInteger(text.interval_ms);
  const std::optional<int32_t> colour = ParseIniInteger(text.colour_by_idiom);
  const std::optional<int32_t> only = ParseIniInteger(text.only_user_idioms);
  if (!interval || !colour || !only || *interval < 600 || *interval > 603) {
    return std::nullopt;
  }
  const int j = *interval - 600;
  const SettingsValues set = ValueSet(j);
  const SettingsValues next = ValueSet(j + 1);
  const SettingsValues previous = ValueSet(j + 3);
  const bool c = *colour != 0;
  const bool o = *only != 0;
  // The colour goes first, the interval second, the only-user flag last.
  if ((c == set.colour_by_idiom && o == set.only_user_idioms) ||
      (c == next.colour_by_idiom && o == set.only_user_idioms) ||
      (c == set.colour_by_idiom && o == previous.only_user_idioms)) {
    return j;
  }
  return std::nullopt;
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& name : Names(folder)) {
    if (name.starts_with(".Data.ini.")) names.push_back(name);
  }
  return names;
}

// Sets a file's times back, as if it had been left long ago.
void Age(const std::string& path, std::chrono::seconds by) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= by.count();
  times[1] = times[0];
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// A writer killed at any moment of a save leaves a whole file that holds the
// values of one save, up to the entries that the next save had already
// written, and at most the one temporary file it was writing. That copy is
// removed by a later save once it is old enough that no other writer can be
// busy with it.
TEST_F(BadInputTest, KilledSaveNeverLeavesABrokenFile) {
  const std::string path = Path("Data.ini");
  int set = 3;
  ASSERT_TRUE(SaveSettings(path, ValueSet(set)).ok());
  std::mt19937 random(99);
  int kills_during_a_write = 0;
  constexpr int kRounds = 150;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::fflush(nullptr);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (int k = set + 1;; ++k) (void)SaveSettings(path, ValueSet(k));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 15000));
    kill(writer, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);

    const Result<SettingsText> text = ReadSettingsText(path);
    ASSERT_TRUE(text) << text.message();
    const std::optional<int> state = StateOfSave(*text);
    ASSERT_TRUE(state) << ReadAll(path);
    const std::vector<std::string> temporaries = TemporaryFiles(folder_);
    ASSERT_LE(temporaries.size(), 1u);
    kills_during_a_write += !temporaries.empty();
    for (const std::string& name : temporaries) {
      Age(Path(name), std::chrono::minutes(2));
    }
    // Finish the interrupted set here, so the next writer starts from a
    // whole one; this save also clears the copy left behind.
    set = *state;
    ASSERT_TRUE(SaveSettings(path, ValueSet(set)).ok());
    EXPECT_EQ(TemporaryFiles(folder_), std::vector<std::string>{});
  }
  // Some kills must have come in the middle of a write, or the test proved
  // nothing about them.
  EXPECT_GT(kills_during_a_write, 0);
  std::printf("%d of %d kills came while a temporary copy existed\n",
              kills_during_a_write, kRounds);
}

// Only stale copies of this file's own saves go: a fresh one may belong to a
// save in progress, and other hidden files, even ones of the same shape as
// a name plus six characters, are the user's.
TEST_F(BadInputTest, SaveRemovesOnlyStaleTemporaryFiles) {
  WriteFile(Path("Data.ini"), "[Timer]\nInterval=750\n");
  for (const char* name :
       {".Data.ini.mozaru-tmp.AAAAAA", ".Data.ini.mozaru-tmp.fresh1",
        ".Data.ini.backup", ".Data.ini.AAAAAA", ".Data.ini.bak",
        ".Data.ini.mozaru-tmp.BBBBBB.x", ".Data.ini.mozaru-tmp.C-C-CC",
        ".other"}) {
    WriteFile(Path(name), "half");
    if (std::string(name) != ".Data.ini.mozaru-tmp.fresh1") {
      Age(Path(name), std::chrono::minutes(5));
    }
  }
  ASSERT_TRUE(fs::create_directory(Path(".Data.ini.mozaru-tmp.DDDDDD")));
  Age(Path(".Data.ini.mozaru-tmp.DDDDDD"), std::chrono::minutes(5));
  ASSERT_TRUE(SaveSettings(Path("Data.ini"), {.colour_by_idiom = false,
                                              .interval_ms = 500,
                                              .only_user_idioms = false})
                  .ok());
  EXPECT_EQ(Names(folder_),
            (std::set<std::string>{
                "Data.ini", ".Data.ini.mozaru-tmp.fresh1", ".Data.ini.backup",
                ".Data.ini.AAAAAA", ".Data.ini.bak",
                ".Data.ini.mozaru-tmp.BBBBBB.x", ".Data.ini.mozaru-tmp.C-C-CC",
                ".Data.ini.mozaru-tmp.DDDDDD", ".other"}));
}

}  // namespace
}  // namespace mozaru
