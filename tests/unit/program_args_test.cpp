// Every program answers --help and --version the same way, without a
// display, and tells what it does not understand.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/version.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` and no display at all, so that a program
// that would open a window fails instead, in a home folder of its own.
Outcome RunProgram(const std::string& program,
                   const std::vector<std::string>& arguments,
                   const std::string& home) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  Outcome run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* texts[2] = {&run.out, &run.err};
  int open_count = 2;
  while (open_count > 0 && poll(fds, 2, 30000) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return run;
}

struct Program {
  const char* path;
  const char* name;   // as --version names it
  const char* usage;  // how the usage begins
  int unknown_exit;   // for an argument it does not know
};

const Program kPrograms[] = {
    // The saver keeps the exit code a host expects for a first argument
    // that starts nothing.
    {MOZARU_SAVER, "mozaru-saver", "usage: もざるセーバー.scr ", 0},
    {MOZARU_SETTINGS, "mozaru-settings", "usage: mozaru-settings ", 2},
    {MOZARU_SETUP, "MozaruSaverSetUp", "usage: MozaruSaverSetUp ", 2},
    {MOZARU_TOOL, "mozaru", "usage: mozaru ", 2},
    {MOZARU_XSCREENSAVER, "mozaru-xscreensaver", "usage: mozaru-xscreensaver ",
     2},
};

class ProgramArgsTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern =
        (fs::temp_directory_path() / "program_args_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
  }
  void TearDown() override { fs::remove_all(home_); }

  std::string home_;
};

TEST_F(ProgramArgsTest, HelpVersionAndUnknownArguments) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const Outcome help = RunProgram(p.path, {"--help"}, home_);
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with(p.usage)) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Outcome version = RunProgram(p.path, {"--version"}, home_);
    EXPECT_EQ(version.exit_code, 0) << version.err;
    EXPECT_EQ(version.out, std::string(p.name) + " " + mozaru::kVersion + "\n");
    EXPECT_EQ(version.err, "");

    const Outcome unknown = RunProgram(p.path, {"--colour"}, home_);
    EXPECT_EQ(unknown.exit_code, p.unknown_exit) << unknown.err;
    EXPECT_EQ(unknown.out, "");
    EXPECT_NE(unknown.err.find("'--colour'"), std::string::npos) << unknown.err;
    EXPECT_NE(unknown.err.find(p.usage), std::string::npos) << unknown.err;
  }
  // Neither the installer nor anything else touched the home folder.
  EXPECT_TRUE(fs::is_empty(home_));
}

// Each command of the command line answers --help with its own usage,
// wherever it stands, and a mistake in its options with exit code 2 and
// the usage on stderr.
TEST_F(ProgramArgsTest, EveryCommandOfTheCommandLineAnswersHelp) {
  for (const char* command :
       {"idioms", "trace", "render", "record", "preview-picture", "check"}) {
    SCOPED_TRACE(command);
    const std::string usage = std::string("usage: mozaru ") + command;
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{command, "--help"},
                                               {command, "-o", "out", "-h"}}) {
      const Outcome help = RunProgram(MOZARU_TOOL, arguments, home_);
      EXPECT_EQ(help.exit_code, 0) << help.err;
      EXPECT_TRUE(help.out.starts_with(usage + " ") || help.out == usage + "\n")
          << help.out;
      // Only this command's usage.
      EXPECT_EQ(help.out.find("mozaru ", usage.size()), std::string::npos)
          << help.out;
      EXPECT_EQ(help.err, "");
    }
    const Outcome mistake =
        RunProgram(MOZARU_TOOL, {command, "--colour"}, home_);
    EXPECT_EQ(mistake.exit_code, 2) << mistake.err;
    EXPECT_EQ(mistake.out, "");
    EXPECT_NE(mistake.err.find("'--colour'"), std::string::npos) << mistake.err;
    EXPECT_NE(mistake.err.find("usage: mozaru "), std::string::npos)
        << mistake.err;
  }
  EXPECT_TRUE(fs::is_empty(home_));
}

}  // namespace
