// The settings dialog of the real saver program under a private X server,
// with a private home and private XDG folders: it is driven by real keys
// and clicks, and what it leaves in Data.ini and jukugo.txt, the windows it
// shows and the editor it asks for are checked from outside.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/desktop.h"
#include "tests/support/files.h"
#include "tests/support/x_harness.h"
#include "tests/support/x_suite.h"

// Raw Xlib for what the harness does not offer: the root window's active
// window property and the dialog's hints. Its macros come last, after every
// other header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace mozaru::e2e {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr char kCaption[] = "もざるセーバーの設定";
constexpr char kApplicationTitle[] = "もざるセーバー";
constexpr char kSaverName[] = "もざるセーバー.scr";

// The design scaled to 96 pixels per inch (12/13), in client coordinates.
// Below the design's own controls stand those of the launcher's and the
// screens' settings, which make the client area taller than the design's
// 326 pixels.
constexpr Geometry kClient{193, 104, 248, 493};
constexpr Geometry kTrackBar{24, 40, 137, 25};
// The boxes of the labels that size themselves allow for the line's height.
constexpr Geometry kLabel4{10, 56, 16, 18};   // "小"
constexpr Geometry kLabel3{160, 56, 16, 18};  // "大"
constexpr Geometry kCheckBox1{8, 80, 225, 25};
// The help text's box and the empty strip below it down to the button: the
// stand-in font's lines are a little taller than the design face's, so the
// last line may reach a few pixels below the box.
constexpr Geometry kHelp{8, 132, 214, 123};
constexpr Geometry kButton{55, 255, 65, 33};
constexpr Geometry kCheckBox2{8, 295, 225, 25};
// Below the design: the wait in minutes, starting by itself, and the note
// on who starts the saver.
constexpr Geometry kStartBox{8, 356, 231, 25};
constexpr Geometry kIdleNote{8, 385, 231, 41};
// The theme's text colour, and how far antialiased text strays from it.
constexpr Rgb kText{46, 52, 54};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 128, 0};
// The theme fills the track bar's groove in its selection blue from the
// left end up to the knob.
constexpr Rgb kHighlight{53, 132, 228};

// Data.ini as sections of keys, enough to check what the dialog wrote.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

using test::ReadFile;
using test::WriteFile;

Ini ParseIni(const std::string& text) {
  Ini ini;
  std::istringstream lines(text);
  std::string line;
  std::string section;
  while (std::getline(lines, line)) {
    if (line.starts_with('[') && line.ends_with(']')) {
      section = line.substr(1, line.size() - 2);
    } else if (const size_t equals = line.find('=');
               equals != std::string::npos) {
      ini[section][line.substr(0, equals)] = line.substr(equals + 1);
    }
  }
  return ini;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The ids of the atoms named in a window's atom-list property.
std::vector<Atom> AtomList(::Display* display, ::Window window,
                           const char* property) {
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  std::vector<Atom> atoms;
  if (XGetWindowProperty(display, window, XInternAtom(display, property, False),
                         0, 64, False, XA_ATOM, &type, &format, &items,
                         &bytes_after, &data) == Success &&
      data != nullptr && type == XA_ATOM && format == 32) {
    const auto* list = reinterpret_cast<const Atom*>(data);
    atoms.assign(list, list + items);
  }
  if (data != nullptr) XFree(data);
  return atoms;
}

bool HasAtom(XServer& server, ::Window window, const char* property,
             const char* name) {
  const Atom atom = XInternAtom(server.connection(), name, False);
  for (const Atom a : AtomList(server.connection(), window, property)) {
    if (a == atom) return true;
  }
  return false;
}

// What a window manager announces as the active window; 0 removes it.
void SetActiveWindow(XServer& server, ::Window window) {
  ::Display* display = server.connection();
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  if (window == 0) {
    XDeleteProperty(display, DefaultRootWindow(display), active);
  } else {
    const long value = static_cast<long>(window);
    XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&value), 1);
  }
  XSync(display, False);
}

class SettingsE2eTest : public XSuite<1024, 768> {
 protected:
  void SetUp() override {
    root_ = test::MakeTempFolder("settings_e2e.");

    // An installed saver of its own: the program with MozaruData beside it.
    program_ = root_ / "saver" / kSaverName;
    data_ = root_ / "saver/MozaruData";
    fs::create_directories(data_);
    fs::copy_file(MOZARU_SAVER, program_);
    fs::permissions(program_, fs::perms(0755));
    // The settings program it runs for the dialog's command lines.
    fs::copy_file(fs::path(MOZARU_SAVER).parent_path() / "mozaru-settings",
                  program_.parent_path() / "mozaru-settings");
    test::CopyTranslations(MOZARU_SAVER, program_.parent_path());

    // The desktop's default application for text files is a script that
    // notes each file it is given on a line of its own. Only the private
    // data folder is searched, so no real editor of this machine starts;
    // the MIME database is borrowed so that jukugo.txt is text/plain.
    MakeDesktopFolders(root_);
    opened_ = root_ / "opened.txt";
    SetTextApplication(root_, "mozaru-test-editor",
                       "printf '%s\\n' \"$1\" >> " + opened_.string());
    SetActiveWindow(*server_, 0);
  }

  void TearDown() override {
    SetActiveWindow(*server_, 0);
    // A test that stopped halfway may have left the data folder read-only.
    std::error_code ignored;
    fs::permissions(data_, fs::perms(0755), ignored);
    fs::remove_all(root_);
  }

  std::map<std::string, std::string> Environment() const {
    return DesktopEnvironment(*server_, root_);
  }

  std::unique_ptr<Process> Start(
      std::vector<std::string> arguments = {},
      const std::map<std::string, std::string>& more = {}) {
    arguments.insert(arguments.begin(), program_.string());
    std::map<std::string, std::string> environment = Environment();
    for (const auto& [name, value] : more) environment[name] = value;
    return std::make_unique<Process>(arguments, environment);
  }

  // The dialog's window, once it is drawn: its help text shows green.
  ::Window DialogOf(Process& saver) {
    const DrawnWindow dialog = WaitForDrawnWindow(
        *server_, saver.pid(),
        [](const Screenshot& shot) {
          return shot.Count(kHelp.x, kHelp.y, kHelp.width, kHelp.height, kGreen,
                            60) > 100;
        },
        kXTimeout);
    EXPECT_EQ(dialog.missing, "") << "dialog; output:\n" << saver.Output();
    return dialog.window;
  }

  void ClickAt(::Window dialog, const Geometry& control) {
    const Geometry area = WindowGeometry(*server_, dialog);
    Click(*server_, area.x + control.x + 10,
          area.y + control.y + control.height / 2);
  }

  void ClickButton(::Window dialog) {
    const Geometry area = WindowGeometry(*server_, dialog);
    Click(*server_, area.x + kButton.x + kButton.width / 2,
          area.y + kButton.y + kButton.height / 2);
  }

  // The standard error box: a window of the saver titled with the
  // application title and kept in front of the dialog.
  ::Window ErrorBoxOf(Process& saver, ::Window dialog) {
    const std::optional<::Window> box =
        WaitForWindowNamed(*server_, kApplicationTitle, kXTimeout);
    if (!box) {
      ADD_FAILURE() << "no error box; output:\n" << saver.Output();
      return 0;
    }
    EXPECT_EQ(WindowPid(*server_, *box), saver.pid());
    EXPECT_EQ(TransientFor(*server_, *box), dialog);
    return *box;
  }

  // Clicks OK, which spans the foot of the box.
  void Acknowledge(::Window box) {
    const Geometry area = WindowGeometry(*server_, box);
    Click(*server_, area.x + area.width / 2, area.y + area.height - 15);
    EXPECT_TRUE(
        WaitUntil([&] { return !WindowViewable(*server_, box); }, kXTimeout));
  }

  // Closes the dialog as the close box does and expects the program to end.
  void CloseAndExpectExit(Process& saver, ::Window dialog) {
    RequestClose(*server_, dialog);
    EXPECT_EQ(saver.WaitExit(kXTimeout), std::optional<int>(0))
        << saver.Output();
  }

  // Starts the dialog, closes it at once and gives what it wrote.
  Ini CloseAtOnce(std::vector<std::string> arguments = {}) {
    auto saver = Start(std::move(arguments));
    const ::Window dialog = DialogOf(*saver);
    if (dialog == 0) return {};
    CloseAndExpectExit(*saver, dialog);
    return ParseIni(ReadFile(data_ / "Data.ini"));
  }

  // Where the blue left of the knob ends, in client coordinates: the knob
  // stands just right of it. -1 without any blue, as at the lowest position.
  int HighlightEnd(::Window dialog) {
    const Screenshot shot = TakeScreenshot(*server_, dialog);
    for (int x = kTrackBar.x + kTrackBar.width - 1; x >= kTrackBar.x; --x) {
      if (shot.Count(x, kTrackBar.y, 1, kTrackBar.height, kHighlight, 40) > 0) {
        return x;
      }
    }
    return -1;
  }

  // Waits until the knob has left where it stood and comes to rest: two
  // pictures in a row agree.
  int HighlightEndOnceMoved(::Window dialog, int from) {
    int last = from;
    int end = from;
    WaitUntil(
        [&] {
          const int previous = last;
          last = HighlightEnd(dialog);
          end = last;
          return last != from && last == previous;
        },
        kXTimeout);
    return end;
  }

  // Holds button 1 down from `from` to `to` through a few pointer moves, as
  // a hand does, and lets go once `moved` says the dialog followed.
  void Drag(int from_x, int to_x, int y, const std::function<bool()>& moved) {
    ::Display* display = server_->connection();
    MoveMouse(*server_, from_x, y);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    constexpr int kSteps = 6;
    for (int step = 1; step <= kSteps; ++step) {
      MoveMouse(*server_, from_x + (to_x - from_x) * step / kSteps, y);
    }
    EXPECT_TRUE(WaitUntil(moved, kXTimeout)) << "the knob never followed";
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
  }

  // The files the test editor was given, one per request.
  std::vector<std::string> Opened() const { return Lines(ReadFile(opened_)); }

  bool OpenedTimes(size_t count) {
    return WaitUntil([&] { return Opened().size() >= count; }, kXTimeout) &&
           Opened().size() == count;
  }

  fs::path root_;
  fs::path program_;
  fs::path data_;
  fs::path opened_;
};

TEST_F(SettingsE2eTest, ShowsTheDesignScaledAtItsPlace) {
  auto saver = Start();
  const ::Window dialog = DialogOf(*saver);
  ASSERT_NE(dialog, 0u);
  EXPECT_EQ(WindowGeometry(*server_, dialog), kClient);
  EXPECT_EQ(WindowTitle(*server_, dialog), kCaption);
  EXPECT_TRUE(HasAtom(*server_, dialog, "_NET_WM_WINDOW_TYPE",
                      "_NET_WM_WINDOW_TYPE_DIALOG"));
  // A fixed frame: the smallest and the largest size are the size.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(
      XGetWMNormalHints(server_->connection(), dialog, &hints, &supplied));
  EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  EXPECT_EQ(hints.min_width, kClient.width);
  EXPECT_EQ(hints.max_width, kClient.width);
  EXPECT_EQ(hints.min_height, kClient.height);
  EXPECT_EQ(hints.max_height, kClient.height);

  const Screenshot shot = TakeScreenshot(*server_, dialog);
  shot.SavePng(fs::temp_directory_path() / "mozaru-settings.png");
  // Red "小" and "大" at the ends of the track bar, and red nowhere else.
  const int red_small =
      shot.Count(kLabel4.x, kLabel4.y, kLabel4.width, kLabel4.height, kRed, 60);
  const int red_large =
      shot.Count(kLabel3.x, kLabel3.y, kLabel3.width, kLabel3.height, kRed, 60);
  EXPECT_GT(red_small, 15);
  EXPECT_GT(red_large, 15);
  EXPECT_EQ(shot.Count(0, 0, kClient.width, kClient.height, kRed, 60),
            red_small + red_large);
  // Green only in the help text and on the button, and the help text
  // reaches down into its last lines.
  const int green_help =
      shot.Count(kHelp.x, kHelp.y, kHelp.width, kHelp.height, kGreen, 60);
  const int green_button = shot.Count(kButton.x, kButton.y, kButton.width,
                                      kButton.height, kGreen, 60);
  EXPECT_GT(green_help, 1000);
  EXPECT_GT(green_button, 30);
  EXPECT_EQ(shot.Count(0, 0, kClient.width, kClient.height, kGreen, 60),
            green_help + green_button);
  EXPECT_GT(shot.Count(kHelp.x, kHelp.y + 90, kHelp.width, 33, kGreen, 60), 50);

  CloseAndExpectExit(*saver, dialog);
}

TEST_F(SettingsE2eTest, ClosingAtOnceWithoutDataIniWritesTheDefaults) {
  CloseAtOnce();
  EXPECT_EQ(ReadFile(data_ / "Data.ini"),
            "[ColorSelect]\nAtai=0\n[Timer]\nInterval=1000\n"
            "[TuikaOnly]\nAtai=0\n[Idle]\nWait=300\nStart=1\n"
            "[Screens]\nAll=0\nFit=0\n");
}

// What the dialog shows is what a close at once writes back: the track
// bar's position as p * 250 + 500 and the boxes as 1 or 0.
TEST_F(SettingsE2eTest, ShowsWhatDataIniHoldsAndRewritesItNormalised) {
  struct Case {
    const char* data_ini;
    const char* interval;
    const char* colour;
    const char* only_user;
  };
  const Case cases[] = {
      {"[Timer]\nInterval=500\n", "500", "0", "0"},
      {"[Timer]\nInterval=749\n", "500", "0", "0"},
      {"[Timer]\nInterval=750\n", "750", "0", "0"},
      {"[Timer]\nInterval=1000\n", "1000", "0", "0"},
      {"[Timer]\nInterval=1499\n", "1250", "0", "0"},
      {"[Timer]\nInterval=1500\n", "1500", "0", "0"},
      {"[Timer]\nInterval=5000\n", "1500", "0", "0"},
      {"[Timer]\nInterval=0\n", "500", "0", "0"},
      {"[Timer]\nInterval=-1000\n", "500", "0", "0"},
      {"[Timer]\nInterval=12a\n", "1000", "0", "0"},
      {"[ColorSelect]\nAtai=2\n[TuikaOnly]\nAtai=1\n", "1000", "1", "1"},
      {"[ColorSelect]\nAtai=yes\n[TuikaOnly]\nAtai=0\n", "1000", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_ini);
    WriteFile(data_ / "Data.ini", c.data_ini);
    Ini ini = CloseAtOnce();
    EXPECT_EQ(ini["Timer"]["Interval"], c.interval);
    EXPECT_EQ(ini["ColorSelect"]["Atai"], c.colour);
    EXPECT_EQ(ini["TuikaOnly"]["Atai"], c.only_user);
  }
}

// The track bar has the focus first; Tab then goes to "追加", the two
// boxes, the wait in minutes and the added boxes in that order, which Space
// and the arrow keys prove by what each of them does.
TEST_F(SettingsE2eTest, KeysMoveTheTrackBarAndTabFollowsTheDesignOrder) {
  auto saver = Start();
  const ::Window dialog = DialogOf(*saver);
  ASSERT_NE(dialog, 0u);
  FocusWindow(*server_, dialog);
  PressKey(*server_, "Right");
  PressKey(*server_, "Right");
  PressKey(*server_, "Right");  // already at the end
  PressKey(*server_, "Tab");
  PressKey(*server_, "space");  // "追加"
  EXPECT_TRUE(OpenedTimes(1));
  PressKey(*server_, "Tab");
  PressKey(*server_, "space");  // CheckBox1
  PressKey(*server_, "Tab");
  PressKey(*server_, "space");  // CheckBox2
  PressKey(*server_, "Tab");
  PressKey(*server_, "Up");  // the wait: 5 minutes to 7
  PressKey(*server_, "Up");
  PressKey(*server_, "Tab");
  PressKey(*server_, "space");  // starting by itself: off
  PressKey(*server_, "Tab");
  PressKey(*server_, "space");  // every screen
  PressKey(*server_, "Tab");
  PressKey(*server_, "space");  // fit
  PressKey(*server_, "Tab");    // round to the track bar
  PressKey(*server_, "Left");
  CloseAndExpectExit(*saver, dialog);

  Ini ini = ParseIni(ReadFile(data_ / "Data.ini"));
  EXPECT_EQ(ini["Timer"]["Interval"], "1250");
  EXPECT_EQ(ini["ColorSelect"]["Atai"], "1");
  EXPECT_EQ(ini["TuikaOnly"]["Atai"], "1");
  EXPECT_EQ(ini["Idle"]["Wait"], "420");
  EXPECT_EQ(ini["Idle"]["Start"], "0");
  EXPECT_EQ(ini["Screens"]["All"], "1");
  EXPECT_EQ(ini["Screens"]["Fit"], "1");
}

// The note under the launcher's settings follows the switch as it is
// clicked, and on GNOME speaks of GNOME's blank from the start.
TEST_F(SettingsE2eTest, TheIdleNoteFollowsTheSwitchAndGnome) {
  const auto note_pixels = [&](::Window dialog) {
    return TakeScreenshot(*server_, dialog)
        .Count(kIdleNote.x, kIdleNote.y, kIdleNote.width, kIdleNote.height,
               kText, 90);
  };
  {
    auto saver = Start();
    const ::Window dialog = DialogOf(*saver);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(note_pixels(dialog), 0);
    ClickAt(dialog, kStartBox);
    EXPECT_TRUE(WaitUntil([&] { return note_pixels(dialog) > 50; }, kXTimeout))
        << "no note once the switch is off";
    CloseAndExpectExit(*saver, dialog);
    EXPECT_EQ(ParseIni(ReadFile(data_ / "Data.ini"))["Idle"]["Start"], "0");
  }
  {
    WriteFile(data_ / "Data.ini", "[Idle]\nStart=1\n");
    // gsettings tells GNOME's delay: its default of 5 minutes, with the
    // memory backend and the system's schemas, which the private data
    // folders do not hold.
    auto saver =
        Start({}, {{"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
                   {"PATH", std::getenv("PATH")},
                   {"GSETTINGS_SCHEMA_DIR", "/usr/share/glib-2.0/schemas"}});
    const ::Window dialog = DialogOf(*saver);
    ASSERT_NE(dialog, 0u);
    EXPECT_TRUE(WaitUntil([&] { return note_pixels(dialog) > 50; }, kXTimeout))
        << "no note on GNOME";
    CloseAndExpectExit(*saver, dialog);
  }
}

TEST_F(SettingsE2eTest, ClickedBoxesAndAMovedTrackBarAreWritten) {
  WriteFile(data_ / "Data.ini",
            "[Timer]\nInterval=1500\n[ColorSelect]\nAtai=1\n");
  auto saver = Start();
  const ::Window dialog = DialogOf(*saver);
  ASSERT_NE(dialog, 0u);
  FocusWindow(*server_, dialog);
  PressKey(*server_, "Left");
  PressKey(*server_, "Left");
  ClickAt(dialog, kCheckBox1);  // ticked in the file: cleared
  ClickAt(dialog, kCheckBox2);
  CloseAndExpectExit(*saver, dialog);

  Ini ini = ParseIni(ReadFile(data_ / "Data.ini"));
  EXPECT_EQ(ini["Timer"]["Interval"], "1000");
  EXPECT_EQ(ini["ColorSelect"]["Atai"], "0");
  EXPECT_EQ(ini["TuikaOnly"]["Atai"], "1");
}

// "追加" makes sure jukugo.txt exists, never touching one that does, and
// asks the desktop's default application to open it at every press.
TEST_F(SettingsE2eTest, AddHandsTheIdiomFileToTheDefaultApplication) {
  struct Case {
    const char* name;
    std::optional<std::string> existing;
  };
  const Case cases[] = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"with idioms", "一期一会\nいちごいちえ\n一生に一度\n"},
  };
  const fs::path jukugo = data_ / "jukugo.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(jukugo);
    fs::remove(opened_);
    if (c.existing) WriteFile(jukugo, *c.existing);
    auto saver = Start();
    const ::Window dialog = DialogOf(*saver);
    ASSERT_NE(dialog, 0u);

    ClickButton(dialog);
    EXPECT_TRUE(OpenedTimes(1));
    ClickButton(dialog);
    EXPECT_TRUE(OpenedTimes(2));
    EXPECT_EQ(Opened(), (std::vector<std::string>(2, jukugo.string())));
    EXPECT_TRUE(fs::is_regular_file(jukugo));
    EXPECT_EQ(ReadFile(jukugo), c.existing.value_or(""));
    EXPECT_TRUE(saver->Running());
    CloseAndExpectExit(*saver, dialog);
  }
}

TEST_F(SettingsE2eTest, AddWithoutADataFolderShowsTheErrorAndOpensNothing) {
  fs::remove_all(data_);
  auto saver = Start();
  const ::Window dialog = DialogOf(*saver);
  ASSERT_NE(dialog, 0u);
  ClickButton(dialog);
  const ::Window box = ErrorBoxOf(*saver, dialog);
  ASSERT_NE(box, 0u);
  Acknowledge(box);
  EXPECT_FALSE(fs::exists(data_));
  EXPECT_FALSE(fs::exists(opened_));
  EXPECT_TRUE(WindowViewable(*server_, dialog));

  // Once the folder is there, the same dialog does what it could not.
  fs::create_directories(data_);
  ClickButton(dialog);
  EXPECT_TRUE(OpenedTimes(1));
  CloseAndExpectExit(*saver, dialog);
}

// A close that cannot save shows why and leaves the dialog open with its
// settings; the next close saves them.
TEST_F(SettingsE2eTest, UnwritableDataFolderKeepsTheDialogOpen) {
  struct Case {
    const char* name;
    void (*block)(const fs::path& data);
    void (*unblock)(const fs::path& data);
  };
  const Case cases[] = {
      {"MozaruData is a file",
       [](const fs::path& data) {
         fs::remove_all(data);
         WriteFile(data, "not a folder");
       },
       [](const fs::path& data) {
         fs::remove(data);
         fs::create_directories(data);
       }},
      {"Data.ini is a folder",
       [](const fs::path& data) {
         fs::remove(data / "Data.ini");
         fs::create_directories(data / "Data.ini");
       },
       [](const fs::path& data) { fs::remove_all(data / "Data.ini"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.block(data_);
    auto saver = Start();
    const ::Window dialog = DialogOf(*saver);
    ASSERT_NE(dialog, 0u);
    FocusWindow(*server_, dialog);
    PressKey(*server_, "Left");

    RequestClose(*server_, dialog);
    const ::Window box = ErrorBoxOf(*saver, dialog);
    ASSERT_NE(box, 0u);
    Acknowledge(box);
    EXPECT_FALSE(saver->WaitExit(milliseconds(500)).has_value());
    EXPECT_TRUE(WindowViewable(*server_, dialog));

    c.unblock(data_);
    CloseAndExpectExit(*saver, dialog);
    Ini ini = ParseIni(ReadFile(data_ / "Data.ini"));
    EXPECT_EQ(ini["Timer"]["Interval"], "750");
  }
}

// Once the user has seen why the settings cannot be saved, the next close
// tries again and, should that fail too, lets the dialog go without another
// box: nothing is left behind that was not there before.
TEST_F(SettingsE2eTest, ACloseAfterASeenFailureEndsTheDialog) {
  struct Case {
    const char* name;
    // Makes Data.ini unwritable; returns what MozaruData should hold
    // afterwards, nullopt for no folder at all.
    std::optional<std::string> (*block)(const fs::path& data);
    bool needs_unprivileged_user;
  };
  const Case cases[] = {
      {"no MozaruData",
       [](const fs::path& data) -> std::optional<std::string> {
         fs::remove_all(data);
         return std::nullopt;
       },
       false},
      {"Data.ini holds a NUL byte, which the writer never replaces",
       [](const fs::path& data) -> std::optional<std::string> {
         static constexpr char kBytes[] = "[Timer]\nInterval=1500\n\0rest\n";
         const std::string bytes(kBytes, sizeof kBytes - 1);
         WriteFile(data / "Data.ini", bytes);
         return bytes;
       },
       false},
      {"read-only MozaruData",
       [](const fs::path& data) -> std::optional<std::string> {
         const std::string bytes = "[Timer]\nInterval=1500\n";
         WriteFile(data / "Data.ini", bytes);
         fs::permissions(data, fs::perms(0555));
         return bytes;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_unprivileged_user && geteuid() == 0) {
      std::cout << "[ SKIPPED  ] " << c.name
                << ": root writes into a read-only folder\n";
      continue;
    }
    std::error_code ignored;
    fs::permissions(data_, fs::perms(0755), ignored);
    fs::remove_all(data_);
    fs::create_directories(data_);
    const std::optional<std::string> before = c.block(data_);
    auto saver = Start();
    const ::Window dialog = DialogOf(*saver);
    ASSERT_NE(dialog, 0u);
    FocusWindow(*server_, dialog);
    PressKey(*server_, "Left");
    ClickAt(dialog, kCheckBox1);

    RequestClose(*server_, dialog);
    const ::Window box = ErrorBoxOf(*saver, dialog);
    ASSERT_NE(box, 0u);
    EXPECT_EQ(WindowTitle(*server_, box), kApplicationTitle);
    Acknowledge(box);
    EXPECT_TRUE(saver->Running());
    EXPECT_TRUE(WindowViewable(*server_, dialog));

    CloseAndExpectExit(*saver, dialog);
    if (before) {
      EXPECT_EQ(ReadFile(data_ / "Data.ini"), *before);
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(data_)) {
        names.push_back(entry.path().filename().string());
      }
      EXPECT_EQ(names, std::vector<std::string>{"Data.ini"});
    } else {
      EXPECT_FALSE(fs::exists(data_));
    }
  }
}

// A knob let go between two marks moves to the nearer one, as the track
// bar has five positions and nothing between them.
TEST_F(SettingsE2eTest, ADraggedKnobRestsOnTheNearestMark) {
  auto saver = Start();
  const ::Window dialog = DialogOf(*saver);
  ASSERT_NE(dialog, 0u);
  const Geometry area = WindowGeometry(*server_, dialog);
  FocusWindow(*server_, dialog);
  // Where the blue ends at each position, from the keys, which only ever
  // step from mark to mark. The dialog starts at position 2.
  std::vector<int> ends(5, -1);
  ends[2] = HighlightEnd(dialog);
  ASSERT_GT(ends[2], 0);
  for (int position = 3; position <= 4; ++position) {
    PressKey(*server_, "Right");
    ends[position] = HighlightEndOnceMoved(dialog, ends[position - 1]);
  }
  PressKey(*server_, "Home");
  ends[0] = HighlightEndOnceMoved(dialog, ends[4]);
  PressKey(*server_, "Right");
  ends[1] = HighlightEndOnceMoved(dialog, ends[0]);
  ASSERT_LT(ends[1], ends[2]);
  ASSERT_LT(ends[3], ends[4]);
  const double spacing = (ends[4] - ends[1]) / 3.0;
  ASSERT_GT(spacing, 10);

  struct Case {
    int from;
    double to;  // a position between two marks
    int rests_at;
  };
  // Pressed a few pixels right of the blue, the pointer holds the knob.
  const int y = area.y + kTrackBar.y + kTrackBar.height / 2;
  const Case cases[] = {{1, 3.35, 3}, {3, 1.65, 2}, {2, 3.6, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    ASSERT_EQ(HighlightEnd(dialog), ends[c.from]);
    const int from_x = area.x + ends[c.from] + 6;
    const int to_x =
        from_x + static_cast<int>(std::lround((c.to - c.from) * spacing));
    Drag(from_x, to_x, y, [&] { return HighlightEnd(dialog) != ends[c.from]; });
    MoveMouse(*server_, area.x + area.width / 2, area.y + area.height - 5);
    EXPECT_TRUE(WaitUntil(
        [&] { return HighlightEnd(dialog) == ends[c.rests_at]; }, kXTimeout))
        << "the knob rests at " << HighlightEnd(dialog) << ", the mark at "
        << ends[c.rests_at];
  }
  CloseAndExpectExit(*saver, dialog);
  EXPECT_EQ(ParseIni(ReadFile(data_ / "Data.ini"))["Timer"]["Interval"],
            "1500");
}

// The window that is active when the dialog starts becomes its owner, and
// the dialog is modal for it; without an active window it has no owner.
TEST_F(SettingsE2eTest, TheActiveWindowBecomesTheOwner) {
  const ::Window settings_page = CreateWindow(*server_, 600, 100, 300, 200);
  const ::Window gone = CreateWindow(*server_, 600, 400, 50, 50);
  DestroyWindow(*server_, gone);
  struct Case {
    const char* name;
    ::Window active;
    std::optional<::Window> owner;
  };
  const Case cases[] = {
      {"active window", settings_page, settings_page},
      {"none", 0, std::nullopt},
      {"a window that is gone", gone, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetActiveWindow(*server_, c.active);
    auto saver = Start();
    const ::Window dialog = DialogOf(*saver);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(TransientFor(*server_, dialog), c.owner);
    EXPECT_TRUE(
        HasAtom(*server_, dialog, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
    CloseAndExpectExit(*saver, dialog);
  }
  DestroyWindow(*server_, settings_page);
}

TEST_F(SettingsE2eTest, SettingsAndConfigureModesShowTheDialog) {
  const std::vector<std::string> command_lines[] = {
      {}, {"/c"}, {"/C"}, {"/c:1234"}, {"/config"}, {"/c", "4567"},
  };
  for (const auto& arguments : command_lines) {
    SCOPED_TRACE(arguments.empty() ? "no argument" : arguments[0]);
    fs::remove(data_ / "Data.ini");
    auto saver = Start(arguments);
    const ::Window dialog = DialogOf(*saver);
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(WindowTitle(*server_, dialog), kCaption);
    CloseAndExpectExit(*saver, dialog);
    EXPECT_TRUE(fs::exists(data_ / "Data.ini"));
  }
}

// The dialog's windows name the menu entry that opens it (by their class,
// as desktops match StartupWMClass) and show the saver's icon from the
// desktop's icon theme.
TEST_F(SettingsE2eTest, DialogIsKnownByItsMenuEntryAndShowsTheIcon) {
  // The icon theme as the package installs it, with the theme's index.
  fs::copy(fs::path(MOZARU_SAVER).parent_path() / "icons",
           root_ / "share/icons", fs::copy_options::recursive);
  fs::copy_file("/usr/share/icons/hicolor/index.theme",
                root_ / "share/icons/hicolor/index.theme");
  const std::string entry = ReadFile(fs::path(MOZARU_SAVER).parent_path() /
                                     "mozaru-saver-settings.desktop");
  EXPECT_NE(entry.find("\nStartupWMClass=mozaru-saver-settings\n"),
            std::string::npos);
  EXPECT_NE(entry.find("\nIcon=mozaru-saver\n"), std::string::npos);

  auto saver = Start({"/c"});
  const ::Window dialog = DialogOf(*saver);
  ASSERT_NE(dialog, 0u);
  ::Display* display = server_->connection();
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(display, dialog, &hint), 0);
  EXPECT_STREQ(hint.res_name, "mozaru-saver-settings");
  XFree(hint.res_name);
  XFree(hint.res_class);

  // _NET_WM_ICON: width, height and ARGB pixels, for each size GTK sends.
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long bytes_after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, dialog,
                               XInternAtom(display, "_NET_WM_ICON", False), 0,
                               1 << 20, False, XA_CARDINAL, &type, &format,
                               &items, &bytes_after, &data),
            Success);
  ASSERT_NE(data, nullptr) << "the dialog has no icon";
  const auto* icon = reinterpret_cast<const unsigned long*>(data);
  ASSERT_GE(items, 2u);
  const unsigned long width = icon[0];
  ASSERT_GE(width, 16u);
  ASSERT_GE(items, 2 + width * icon[1]);
  // The first tile, at the top left, is red.
  const unsigned long pixel = icon[2 + width * (width / 4) + width / 4];
  EXPECT_EQ(pixel & 0xffffffu, 0xff0000u) << std::hex << pixel;
  XFree(data);
  CloseAndExpectExit(*saver, dialog);
}

}  // namespace
}  // namespace mozaru::e2e
