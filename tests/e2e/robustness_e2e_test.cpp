// The real saver under a private X server, ended at awkward moments: a
// preview whose host window vanishes while the preview starts, a saver
// that gets SIGTERM while it is busy loading a large background for the next
// puzzle, and one that is clicked, moved over or stopped while a hostile
// picture keeps its decoder busy. Each must end on its own, promptly,
// without crashing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/cairo_ref.h"
#include "platform/jpeg_write.h"
#include "tests/support/files.h"
#include "tests/support/hung_folder.h"
#include "tests/support/jpeg_writer.h"
#include "tests/support/x_harness.h"

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// However busy the saver is, it must be gone this soon after being told.
constexpr milliseconds kPromptly{5000};

TEST(RobustnessE2eTest, PreviewHostDestroyedWhileThePreviewStarts) {
  XServer server(1024, 768);
  // From at once to after the preview has shown, in steps finer than its
  // start-up: the host goes before the preview has looked at it, while it
  // builds its window inside, and after.
  std::vector<int> delays_ms = {0, 1, 2, 5};
  for (int delay = 40; delay <= 450; delay += 12) delays_ms.push_back(delay);
  int exit_codes[2] = {0, 0};
  for (const int delay : delays_ms) {
    SCOPED_TRACE("host destroyed after " + std::to_string(delay) + " ms");
    const ::Window host = CreateWindow(server, 100, 100, 152, 112);
    Process preview({MOZARU_SAVER, "/p", std::to_string(host)},
                    server.ClientEnvironment());
    std::this_thread::sleep_for(milliseconds(delay));
    DestroyWindow(server, host);
    const std::optional<int> exit_code = preview.WaitExit(kPromptly);
    ASSERT_TRUE(exit_code) << "the preview outlived its host";
    // 0: it saw its host go; 1: the host was gone before it could use it.
    EXPECT_TRUE(*exit_code == 0 || *exit_code == 1)
        << "exit code " << *exit_code << ": " << preview.Output();
    if (*exit_code == 0 || *exit_code == 1) ++exit_codes[*exit_code];
  }
  std::printf("host destroyed: %d previews ended with 0, %d with 1\n",
              exit_codes[0], exit_codes[1]);
}

// An installed saver whose four backgrounds are 6000 x 4000 pixels, so that
// every puzzle start spends a noticeable time decoding one.
class LargeBackgrounds {
 public:
  LargeBackgrounds() {
    folder_ = fs::temp_directory_path() /
              ("mozaru-robustness-e2e-" + std::to_string(getpid()));
    fs::create_directories(folder_ / "MozaruData");
    program_ = folder_ / "もざるセーバー.scr";
    fs::copy_file(MOZARU_SAVER, program_);
    // Fine detail all over, as a photograph has, so the decoder has work on
    // every block.
    auto picture =
        platform::CreateImageSurface(CAIRO_FORMAT_RGB24, 6000, 4000).value();
    const platform::Context cr_owner =
        platform::CreateContext(picture.get()).value();
    cairo_t* cr = cr_owner.get();
    std::mt19937 random(4);
    for (int i = 0; i < 20000; ++i) {
      cairo_set_source_rgb(cr, (random() % 256) / 255.0,
                           (random() % 256) / 255.0, (random() % 256) / 255.0);
      cairo_rectangle(cr, random() % 6000, random() % 4000, 8 + random() % 120,
                      8 + random() % 120);
      cairo_fill(cr);
    }
    const fs::path first = folder_ / "MozaruData/kabe0.jpg";
    const Status written =
        platform::WriteJpeg(picture.get(), first.string(), 90);
    if (!written) throw std::runtime_error(written.message());
    for (int n = 1; n < 4; ++n) {
      fs::copy_file(first, folder_ / "MozaruData" /
                               ("kabe" + std::to_string(n) + ".jpg"));
    }
    // A step every 10 ms: a new puzzle, and with it a new picture, about
    // every second.
    std::ofstream(folder_ / "MozaruData/Data.ini") << "[Timer]\nInterval=10\n";
  }
  ~LargeBackgrounds() { fs::remove_all(folder_); }

  std::string program() const { return program_.string(); }

 private:
  fs::path folder_;
  fs::path program_;
};

// Whether the process holds one of the backgrounds open: the loader keeps
// the file open while it decodes.
bool DecodingABackground(pid_t pid) {
  std::error_code error;
  fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::error_code ignored;
    const fs::path target = fs::read_symlink(it->path(), ignored);
    if (target.filename().string().starts_with("kabe")) return true;
  }
  return false;
}

bool WaitForDecoding(Process& process, milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline && process.Running()) {
    if (DecodingABackground(process.pid())) return true;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return false;
}

TEST(RobustnessE2eTest, SigtermWhileLoadingLargeBackgrounds) {
  const LargeBackgrounds installation;
  XServer server(1920, 1080);
  std::mt19937 random(17);
  constexpr int kRounds = 20;
  int while_decoding = 0;
  // The saver must say nothing; a sanitizer build's list of the leak
  // suppressions it used is the runner's business, not the saver's.
  std::map<std::string, std::string> environment = server.ClientEnvironment();
  const char* lsan_options = std::getenv("LSAN_OPTIONS");
  environment["LSAN_OPTIONS"] =
      std::string(lsan_options != nullptr ? lsan_options : "") +
      ":print_suppressions=0";
  for (int round = 0; round < kRounds; ++round) {
    Process saver({installation.program(), "/s"}, environment);
    // The first rounds end the saver while it decodes the first puzzle's
    // picture, before its window shows; most of the rest while it decodes
    // the picture of a later puzzle, and some at any moment at all.
    std::string moment;
    if (round < 6) {
      moment = "the first picture";
      ASSERT_TRUE(WaitForDecoding(saver, kXTimeout)) << saver.Output();
    } else {
      ASSERT_TRUE(WaitForWindow(server, saver.pid(), kXTimeout))
          << saver.Output();
      const int delay = static_cast<int>(random() % 1500);
      moment = "after " + std::to_string(delay) + " ms";
      std::this_thread::sleep_for(milliseconds(delay));
      if (round < 16) {
        moment += ", the next picture";
        ASSERT_TRUE(WaitForDecoding(saver, kXTimeout)) << saver.Output();
      }
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": SIGTERM " + moment);
    ASSERT_TRUE(saver.Running()) << saver.Output();
    saver.Signal(SIGTERM);
    while_decoding += DecodingABackground(saver.pid());
    EXPECT_EQ(saver.WaitExit(kPromptly), 0);
    EXPECT_EQ(saver.Output(), "");
  }
  // The signals must have met the saver in the middle of decoding, or the
  // test proved nothing about that moment.
  EXPECT_GT(while_decoding, 0);
  std::printf("%d of %d signals came while a picture was being decoded\n",
              while_decoding, kRounds);
}

// A progressive picture of one small scan repeated 2000 times: its header
// is within every budget, yet each scan costs a pass over its 786,432
// blocks. Read to the end it would keep a decoder busy for minutes; even
// the 500 scans read before it is refused take seconds.
std::string HostilePicture() {
  const std::vector<unsigned char> bytes = test::ManyScanJpeg(8192, 6144, 2000);
  return std::string(bytes.begin(), bytes.end());
}

fs::path Background(const fs::path& data, int n) {
  return data / ("kabe" + std::to_string(n) + ".jpg");
}

// Makes every background in `data` the hostile picture, each replaced at
// once, as a user's copy would.
void MakeHostile(const fs::path& data, const std::string& hostile) {
  for (int n = 0; n < 4; ++n) {
    test::WriteFile(data / "new.jpg", hostile);
    fs::rename(data / "new.jpg", Background(data, n));
  }
}

// Whether the process holds one of the backgrounds in `data` open (not an
// earlier file of that name), as the loader does while it decodes it.
bool ReadingABackground(pid_t pid, const fs::path& data) {
  std::error_code error;
  fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    for (int n = 0; n < 4; ++n) {
      std::error_code ignored;
      if (fs::equivalent(it->path(), Background(data, n), ignored)) {
        return true;
      }
    }
  }
  return false;
}

// Whatever the saver does meanwhile, a click and a pointer move over the
// background (the grace ticks long past) and a termination signal end it
// at once; the picture it was reading is abandoned.
TEST(RobustnessE2eTest, SaverEndsAtOnceWhileAPictureDecodes) {
  XServer server(1024, 768);
  const std::string hostile = HostilePicture();
  struct Case {
    const char* name;
    std::function<void(Process&)> end;
  };
  const Case cases[] = {
      {"click", [&](Process&) { Click(server, 5, 760); }},
      {"pointer move",
       [&](Process&) {
         MoveMouse(server, 5, 760);
         MoveMouse(server, 40, 720);
       }},
      {"SIGTERM", [](Process& saver) { saver.Signal(SIGTERM); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shipped pictures at first, and a puzzle every second or so.
    const fs::path folder = test::MakeTempFolder("mozaru-hostile-e2e-");
    test::InstallWithData(folder, MOZARU_SAVER, "もざるセーバー.scr",
                          MOZARU_SOURCE_DIR, "[Timer]\nInterval=10\n");
    Process saver({(folder / "もざるセーバー.scr").string(), "/s"},
                  server.ClientEnvironment());
    ASSERT_TRUE(WaitForWindow(server, saver.pid(), kXTimeout))
        << saver.Output();
    // Then the next puzzle reads the hostile picture.
    MakeHostile(folder / "MozaruData", hostile);
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadingABackground(saver.pid(), folder / "MozaruData"); },
        kXTimeout))
        << saver.Output();
    c.end(saver);
    EXPECT_EQ(saver.WaitExit(kPromptly), 0);
    EXPECT_FALSE(CursorIsBlank(server));
    fs::remove_all(folder);
  }
}

// The pictures lie in a network folder whose server went away: their read
// never returns. The saver is dismissed all the same, at once, without
// waiting for the reader, and the next saver on the display finds the lock
// free.
TEST(RobustnessE2eTest, DismissedSaverDoesNotWaitForAHungRead) {
  test::HungFolder hung;
  if (!hung.mounted()) GTEST_SKIP() << hung.why_not();
  XServer server(1024, 768);
  const fs::path folder = test::MakeTempFolder("mozaru-hung-e2e-");
  // Also when an assertion ends the test early.
  const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removal(
      &folder, [](const fs::path* path) { fs::remove_all(*path); });
  test::InstallWithData(folder, MOZARU_SAVER, "もざるセーバー.scr",
                        MOZARU_SOURCE_DIR, "");
  for (int n = 0; n < 4; ++n) {
    const fs::path background = Background(folder / "MozaruData", n);
    fs::remove(background);
    fs::create_symlink(hung.path() / background.filename(), background);
  }
  struct Case {
    const char* name;
    std::function<void(Process&)> end;
  };
  const Case cases[] = {
      {"click", [&](Process&) { Click(server, 5, 760); }},
      {"SIGTERM", [](Process& saver) { saver.Signal(SIGTERM); }},
  };
  // A sanitizer build's leak check stops every thread with ptrace as the
  // program ends, which a thread inside the hung file system never allows;
  // the memory checks stay on.
  std::map<std::string, std::string> environment = server.ClientEnvironment();
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  environment["ASAN_OPTIONS"] =
      std::string(asan_options != nullptr ? asan_options : "") +
      ":detect_leaks=0";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Process saver({(folder / "もざるセーバー.scr").string(), "/s"},
                  environment);
    // A saver that found the lock taken would leave without a window.
    ASSERT_TRUE(WaitForWindow(server, saver.pid(), kXTimeout))
        << saver.Output();
    ASSERT_TRUE(test::HungFolder::WaitUntilBlocked(saver.pid(), kXTimeout))
        << saver.Output();
    c.end(saver);
    EXPECT_EQ(saver.WaitExit(milliseconds(2000)), 0) << saver.Output();
  }
}

// The folder stops answering while the saver runs, after its pictures have
// been read and shown: whichever thread then waits on it, the reader of the
// next picture or the window's own, a click still ends the saver at once.
TEST(RobustnessE2eTest, DismissedSaverDoesNotWaitForAFolderThatHangsLater) {
  test::HungFolder hung;
  if (!hung.mounted()) GTEST_SKIP() << hung.why_not();
  XServer server(1024, 768);
  std::map<std::string, std::string> environment = server.ClientEnvironment();
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  environment["ASAN_OPTIONS"] =
      std::string(asan_options != nullptr ? asan_options : "") +
      ":detect_leaks=0";
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const fs::path folder = test::MakeTempFolder("mozaru-hung-e2e-");
    const std::unique_ptr<const fs::path, void (*)(const fs::path*)> removal(
        &folder, [](const fs::path* path) { fs::remove_all(*path); });
    // A puzzle about every half second, each with its picture.
    test::InstallWithData(folder, MOZARU_SAVER, "もざるセーバー.scr",
                          MOZARU_SOURCE_DIR, "[Timer]\nInterval=10\n");
    const fs::path data = folder / "MozaruData";
    Process saver({(folder / "もざるセーバー.scr").string(), "/s"},
                  environment);
    ASSERT_TRUE(WaitForWindow(server, saver.pid(), kXTimeout))
        << saver.Output();
    ASSERT_TRUE(WaitUntil([&] { return ReadingABackground(saver.pid(), data); },
                          kXTimeout));
    ASSERT_TRUE(WaitUntil(
        [&] { return !ReadingABackground(saver.pid(), data); }, kXTimeout));
    for (int n = 0; n < 4; ++n) {
      const fs::path link = data / "hung.jpg";
      fs::create_symlink(hung.path() / Background(data, n).filename(), link);
      fs::rename(link, Background(data, n));
    }
    ASSERT_TRUE(test::HungFolder::WaitUntilBlocked(saver.pid(), kXTimeout));
    Click(server, 5, 760);
    EXPECT_EQ(saver.WaitExit(milliseconds(2000)), 0) << saver.Output();
  }
}

// The module likewise, from its first picture on: its host stops it, or
// takes its window away, while the picture decodes.
TEST(RobustnessE2eTest, ModuleEndsAtOnceWhileAPictureDecodes) {
  XServer server(1024, 768);
  const std::string hostile = HostilePicture();
  for (const bool window_taken : {false, true}) {
    SCOPED_TRACE(window_taken ? "window destroyed" : "SIGTERM");
    const fs::path folder = test::MakeTempFolder("mozaru-hostile-e2e-");
    test::InstallWithData(folder, MOZARU_XSCREENSAVER, "mozaru-xscreensaver",
                          MOZARU_SOURCE_DIR, "");
    MakeHostile(folder / "MozaruData", hostile);
    const ::Window host = CreateWindow(server, 100, 100, 320, 240);
    Process module({(folder / "mozaru-xscreensaver").string(), "--window-id",
                    std::to_string(host)},
                   server.ClientEnvironment());
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadingABackground(module.pid(), folder / "MozaruData"); },
        kXTimeout))
        << module.Output();
    if (window_taken) {
      DestroyWindow(server, host);
    } else {
      module.Signal(SIGTERM);
    }
    EXPECT_EQ(module.WaitExit(kPromptly), 0) << module.Output();
    DestroyWindow(server, host);
    fs::remove_all(folder);
  }
}

}  // namespace
}  // namespace mozaru::e2e
