// A home of its own for the account an end-to-end test runs programs as:
// a temporary folder with the home inside it, files written there as the
// user's own, the user's clean environment, and what runs with that home,
// found and ended by PID.
#ifndef MOZARU_TESTS_SUPPORT_USER_HOME_H_
#define MOZARU_TESTS_SUPPORT_USER_HOME_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/proc.h"
#include "tests/support/system_user.h"

namespace mozaru::e2e {

class UserHome {
 public:
  // A new folder named `prefix` and a unique ending below the temporary
  // folder, open to all, with `home` inside it, the user's own. Throws when
  // the folder cannot be made.
  UserHome(const TestUser& user, const std::string& prefix);
  // Ends what runs with the home, then takes the folder away.
  ~UserHome();
  UserHome(const UserHome&) = delete;
  UserHome& operator=(const UserHome&) = delete;

  const TestUser& user() const { return user_; }
  const std::filesystem::path& root() const { return root_; }
  const std::filesystem::path& home() const { return home_; }

  // Gives the user what lies below `path`, as their own files would be.
  void Own(const std::filesystem::path& path) const;
  // Writes `content` to `path`, making its folders, and gives the home to
  // the user again.
  void Write(const std::filesystem::path& path, const std::string& content,
             int mode = 0644) const;
  // Closes the home to everyone but the user, as a home is; files written
  // after this are still the user's.
  void Close() const;

  // `command` as the user, in a clean environment: nothing of the test
  // runner's session, on `display`, with no session bus unless `bus` names
  // one, and with the NAME=value words of `extra`.
  std::vector<std::string> AsUser(const std::vector<std::string>& command,
                                  const std::string& display,
                                  const std::vector<std::string>& extra,
                                  const std::string& bus = "") const;

  // The MATE screen saver as AsUser runs a command, in a session bus of its
  // own: the puzzle's theme is chosen as MATE's preferences dialog would
  // choose it (the daemon keeps its settings in dconf, which needs the
  // bus), then the daemon runs. SessionBus gives the bus's address.
  std::vector<std::string> MateSaverSession(
      const std::string& display, const std::vector<std::string>& extra) const;
  // The address of the session bus MateSaverSession started, once it runs;
  // empty when it did not within `timeout`.
  std::string SessionBus(std::chrono::milliseconds timeout) const;

  // Whatever runs with this home: the programs, what they started, the
  // session bus and what it started.
  std::vector<ProcessEntry> Started() const;
  // The same, of program `exe`.
  std::vector<ProcessEntry> Running(const std::string& exe) const;
  // Ends what runs with this home, by PID: asks first, then insists.
  void StopEverything() const;

 private:
  TestUser user_;
  std::filesystem::path root_;
  std::filesystem::path home_;
};

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_USER_HOME_H_
