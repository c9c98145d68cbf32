// The idle launcher's rules: its command line, the GNOME blank-delay
// arithmetic, the choice of idle source, when a saver starts and what is
// said when it cannot, and the X11 source's timer.
#include "model/idle_rules.h"

#include <gtest/gtest.h>

#include <csignal>

namespace mozaru::idle {
namespace {

TEST(IdleCommandLineTest, AcceptsTheWaitAndTheInformationOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    Options expected;
  };
  // The wait is optional so that a missing --wait can be told from a given one; WaitSeconds then
  // falls back to Data.ini. A repeated --wait is accepted, and the later value replaces the
  // earlier.
  const Case cases[] = {
      {"nothing", {}, {Command::kRun, std::nullopt}},
      {"wait", {"--wait", "2"}, {Command::kRun, 2}},
      {"wait with equals", {"--wait=45"}, {Command::kRun, 45}},
      {"last wait counts",
       {"--wait", "9", "--wait", "10"},
       {Command::kRun, 10}},
      {"a day", {"--wait", "86400"}, {Command::kRun, 86400}},
      {"help", {"--help"}, {Command::kHelp, std::nullopt}},
      {"version", {"--version"}, {Command::kVersion, std::nullopt}},
  };
  for (const Case& c : cases) {
    const Result<Options> options = ParseCommandLine(c.arguments);
    // A failed ASSERT leaves the test here, before the next line reads a value that a refused
    // command line would not have.
    ASSERT_TRUE(options.ok()) << c.name << ": " << options.message();
    EXPECT_EQ(*options, c.expected) << c.name;
  }
}

TEST(IdleCommandLineTest, RefusesBadWaitsAndUnknownOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;
  };
  // The value must consist of digits alone and lie from 1 to 86400, so signs, spaces, fractions
  // and units are refused, not trimmed. "--wait=" has a value, an empty one, and gets a different
  // message from a bare "--wait". The overflow row has twenty digits, more than 64 bits can hold,
  // and must be refused instead of wrapping into the range.
  const Case cases[] = {
      {"no value", {"--wait"}, "needs SECONDS"},
      {"zero", {"--wait", "0"}, "not \"0\""},
      {"negative", {"--wait", "-5"}, "not \"-5\""},
      {"plus sign", {"--wait", "+5"}, "not \"+5\""},
      {"fraction", {"--wait", "1.5"}, "not \"1.5\""},
      {"trailing text", {"--wait", "5s"}, "not \"5s\""},
      {"space", {"--wait", " 5"}, "not \" 5\""},
      {"empty", {"--wait="}, "not \"\""},
      {"over a day", {"--wait", "86401"}, "not \"86401\""},
      {"overflow", {"--wait", "99999999999999999999"}, "from 1 to 86400"},
      {"unknown option", {"--delay", "5"}, "unknown option \"--delay\""},
      {"stray word", {"5"}, "unknown option \"5\""},
  };
  for (const Case& c : cases) {
    const Result<Options> options = ParseCommandLine(c.arguments);
    ASSERT_FALSE(options.ok()) << c.name;
    EXPECT_NE(options.message().find(c.says), std::string::npos)
        << c.name << ": " << options.message();
  }
}

TEST(IdleStartTest, MovesAWaitThatGnomeWouldBlankBeforeToAMinuteBefore) {
  struct Case {
    const char* name;
    // The wait and the delay are in seconds, but StartTime counts idle_ms in milliseconds.
    int wait;
    std::optional<uint32_t> delay;
    StartTime expected;
  };
  // A wait shorter than the blank stays as it is. Otherwise the start is the blank less 60 s, at
  // least 30 s, and never later than the wait itself. So a blank at 91 s gives 31 s and one at 60
  // s gives 30 s. With a wait of 20 s and a blank at 15 s, the 30 s floor would be later than the
  // wait, so 20 s stands.
  const Case cases[] = {
      {"not GNOME", 600, std::nullopt, {600000, false}},
      {"shorter than the blank", 299, 300, {299000, false}},
      {"blank switched off", 3600, 0, {3600000, false}},
      {"equal to the blank", 300, 300, {240000, true}},
      {"longer than the blank", 900, 300, {240000, true}},
      {"a minute before would be under 30 s", 120, 60, {30000, true}},
      {"exactly 90 s blank", 90, 90, {30000, true}},
      {"91 s blank", 100, 91, {31000, true}},
      {"short wait not moved later", 20, 15, {20000, true}},
  };
  for (const Case& c : cases) {
    const StartTime start = StartAfter(c.wait, c.delay);
    EXPECT_EQ(start.idle_ms, c.expected.idle_ms) << c.name;
    // The flag says that the wait did not fit before the blank, not that the time changed: the
    // last row has it set with its 20 s unmoved.
    EXPECT_EQ(start.before_blank, c.expected.before_blank) << c.name;
  }
  const StartTime moved = StartAfter(300, 300);
  EXPECT_EQ(BlankDelayWarning(300, 300, moved),
            "the wait of 300 s is not shorter than GNOME's blank delay of 300 "
            "s (Settings, Power, Screen Blank), so the saver starts after 240 "
            "s of idleness instead");
}

TEST(IdleSettingsTest, ReadsWaitAndStartFromDataIniHeldWithinRange) {
  struct Case {
    const char* name;
    const char* text;
    IdleSettings expected;
  };
  // Numbers outside 10 to 86400 are pulled to the nearer end, so 3 and -20 give 10, and 100000
  // gives 86400. Text that is no number leaves the default, 300 s and on, as a missing entry does.
  const Case cases[] = {
      {"no file", "", {300, true}},
      {"other sections only", "[Options]\nWait=60\n", {300, true}},
      {"both", "[Idle]\nWait=600\nStart=0\n", {600, false}},
      {"case and spaces", "[idle]\r\n wait = 45 \r\nSTART=1\r\n", {45, true}},
      {"below the least", "[Idle]\nWait=3\n", {10, true}},
      {"negative", "[Idle]\nWait=-20\n", {10, true}},
      {"above a day", "[Idle]\nWait=100000\n", {86400, true}},
      {"not numbers", "[Idle]\nWait=soon\nStart=no\n", {300, true}},
      {"the last entry counts", "[Idle]\nStart=0\nStart=1\n", {300, true}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadIdleSettings(c.text), c.expected) << c.name;
  }
  // --wait overrides the file's wait, within its own wider range.
  const IdleSettings settings{600, true};
  EXPECT_EQ(WaitSeconds({}, settings), 600);
  // The 2 s stay 2 s: the least of 10 s holds for the file's wait, not for the command line's.
  EXPECT_EQ(WaitSeconds({Command::kRun, 2}, settings), 2);
}

TEST(IdleLauncherTest, StartsOneSaverAtATimeAndNoneWhereAHostRuns) {
  Launcher launcher;
  // OnIdle only answers what to do; the launcher does not count a saver as running until
  // OnStarted. The refusals that follow therefore come from the host or the lock, not from this
  // answer.
  EXPECT_EQ(launcher.OnIdle({}), Launcher::Action::kStartSaver);
  EXPECT_EQ(launcher.OnIdle({.xscreensaver = true}),
            Launcher::Action::kNothing);
  EXPECT_EQ(launcher.OnIdle({.mate_screensaver = true}),
            Launcher::Action::kNothing);
  EXPECT_EQ(launcher.OnIdle({.locked = true}), Launcher::Action::kNothing);
  EXPECT_EQ(launcher.OnCovered(), Launcher::Action::kNothing);
  launcher.OnStarted();
  EXPECT_EQ(launcher.OnIdle({}), Launcher::Action::kNothing);
  // The lock or GNOME's overview over a running saver ends it.
  EXPECT_EQ(launcher.OnCovered(), Launcher::Action::kEndSaver);
  // An end by SIGTERM is what kEndSaver leads to, so there is nothing to say. OnEnded also clears
  // the running state, without which the last OnIdle could not start a saver again.
  EXPECT_EQ(launcher.OnEnded({.signal = SIGTERM}), std::nullopt);
  EXPECT_EQ(launcher.OnCovered(), Launcher::Action::kNothing);
  EXPECT_EQ(launcher.OnIdle({}), Launcher::Action::kStartSaver);
}

TEST(IdleLauncherTest, SaysAFailureOnceUntilTheSaverRunsWell) {
  Launcher launcher;
  const std::optional<std::string> missing =
      launcher.OnStartFailed("no saver in /x/");
  ASSERT_TRUE(missing);
  EXPECT_EQ(*missing,
            "cannot start the saver: no saver in /x/; it is tried again at the "
            "next idle period");
  // A failed start must not leave the launcher believing that a saver runs, or it would refuse
  // each later idle period.
  EXPECT_FALSE(launcher.saver_running());
  EXPECT_EQ(launcher.OnStartFailed("no saver in /x/"), std::nullopt);
  // The next idle period still tries.
  EXPECT_EQ(launcher.OnIdle({}), Launcher::Action::kStartSaver);

  launcher.OnStarted();
  // Silence holds only for a repeat of the same failure. An exit code of 1 is news after the
  // failed start, the second one is not, and a crash by SIGSEGV is news again.
  EXPECT_NE(launcher.OnEnded({.exit_code = 1}), std::nullopt);
  launcher.OnStarted();
  EXPECT_EQ(launcher.OnEnded({.exit_code = 1}), std::nullopt);
  launcher.OnStarted();
  EXPECT_NE(launcher.OnEnded({.signal = SIGSEGV}), std::nullopt);
  // Being told to end is no failure of the saver.
  launcher.OnStarted();
  EXPECT_EQ(launcher.OnEnded({.signal = SIGTERM}), std::nullopt);
  launcher.OnStarted();
  EXPECT_EQ(launcher.OnEnded({}), std::nullopt);
  launcher.OnStarted();
  EXPECT_NE(launcher.OnEnded({.exit_code = 1}), std::nullopt)
      << "a saver that ran well makes the failure news again";
}

// A suspension check that counts how often it is asked.
struct Suspension {
  bool held = false;
  int asked = 0;
  // The returned function points back to this object, so a change of held or a new count shows
  // through every copy of it. The object must outlive the function.
  std::function<bool()> Check() {
    return [this] {
      ++asked;
      return held;
    };
  }
};

// Observe takes the time now and the idle time, both in milliseconds; their difference is the
// moment of the last input. 10000 - 500, 11510 - 2010 and 13520 - 4020 all give 9500, one and the
// same idle period, while 15000 - 300 gives 14700, a new one.
TEST(XIdleClockTest, AsksAgainWhenTheWaitWouldBeReachedAndOncePerPeriod) {
  XIdleClock clock(2000);
  Suspension none;
  // Busy: ask again when the rest of the wait has passed.
  XIdleClock::Step step = clock.Observe(10000, 500, none.Check());
  EXPECT_FALSE(step.idle);
  // The rest of the wait is 2000 - 500 = 1500 ms; looking again sooner could not find the wait
  // reached.
  EXPECT_EQ(step.next_ms, 1500u);
  // The wait is reached: one idle period, reported once.
  step = clock.Observe(11510, 2010, none.Check());
  EXPECT_TRUE(step.idle);
  EXPECT_EQ(step.next_ms, 2000u);
  step = clock.Observe(13520, 4020, none.Check());
  EXPECT_FALSE(step.idle) << "the same period again";
  EXPECT_EQ(step.next_ms, 2000u);
  // Input, then idle again for the wait: a new period.
  step = clock.Observe(15000, 300, none.Check());
  EXPECT_FALSE(step.idle);
  EXPECT_EQ(step.next_ms, 1700u);
  step = clock.Observe(16705, 2005, none.Check());
  EXPECT_TRUE(step.idle);
  // Input between two looks that are both past the wait is a new period
  // too.
  step = clock.Observe(22000, 2100, none.Check());
  // The last input is now at 22000 - 2100 = 19900, not 14700, so this counts as new although no
  // look ever saw an idle time below the wait in between.
  EXPECT_TRUE(step.idle);
  // The clients were asked about a suspension only when a new period
  // reached the wait.
  EXPECT_EQ(none.asked, 3);
}

TEST(XIdleClockTest, ASuspendedScreenSaverIsNotIdle) {
  XIdleClock clock(2000);
  Suspension film{.held = true};
  XIdleClock::Step step = clock.Observe(10000, 60000, film.Check());
  EXPECT_FALSE(step.idle);
  // The wait has long passed, so no rest of it is left to count down; the next look comes after a
  // full wait.
  EXPECT_EQ(step.next_ms, 2000u);
  step = clock.Observe(12000, 62000, film.Check());
  EXPECT_FALSE(step.idle);
  EXPECT_EQ(film.asked, 2) << "asked at each look while held";
  // The film ended and nobody touched anything: the saver may start, once.
  film.held = false;
  step = clock.Observe(14000, 64000, film.Check());
  // The last input has not moved since the first look, yet the period is still reported: a held
  // suspension must not use it up.
  EXPECT_TRUE(step.idle);
  step = clock.Observe(16000, 66000, film.Check());
  EXPECT_FALSE(step.idle);
  // The look at 16000 does not ask, since the period has already been reported.
  EXPECT_EQ(film.asked, 3);
}

}  // namespace
}  // namespace mozaru::idle
