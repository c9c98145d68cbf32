// The account that end-to-end tests run a program as when the program
// refuses to run as root (a screen-saver daemon starts no module then), and
// the clean environment a program starts with there.
#ifndef MOZARU_TESTS_SUPPORT_SYSTEM_USER_H_
#define MOZARU_TESTS_SUPPORT_SYSTEM_USER_H_

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mozaru::e2e {

using Environment = std::map<std::string, std::string>;

struct TestUser {
  // Whether commands must switch to the account (runuser -u name --, or
  // setpriv as CommandAs does).
  bool switch_user = false;
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// For a root test runner: the unprivileged system account mozaru-test,
// made the first time it is needed and reused ever after, with no home
// folder (/nonexistent) and no login shell. A test gives it a HOME inside
// a temporary folder of its own, which it removes, so nothing of the
// account stays behind, and several test runs can use it at once. Anyone
// else runs as themselves. nullopt with the reason in error when the
// account cannot be made.
std::optional<TestUser> UnprivilegedTestUser(std::string* error);

// The same with an account of the given name, for tests whose account must
// be apart from the others'.
std::optional<TestUser> UnprivilegedTestUser(const std::string& name,
                                             std::string* error);

// What every program that a desktop of a test's own runs as its user
// starts from, and nothing of the test runner's session: the system's
// programs, HOME and XDG_RUNTIME_DIR in folders the test made, a UTF-8
// locale, and no accessibility bus to wait for.
Environment UserBaseEnvironment(const std::filesystem::path& home,
                                const std::filesystem::path& runtime);

// The words that run argv with env alone (env -i NAME=value... argv).
std::vector<std::string> WithExactly(const Environment& env,
                                     const std::vector<std::string>& argv);

// The words that run argv as user with exactly env: setpriv switches to
// the user's uid and gid, with no supplementary groups, where the user must
// be switched. setpriv and env exec in place, so that the PID of the
// process started with these words is the program's own.
std::vector<std::string> CommandAs(const TestUser& user, const Environment& env,
                                   const std::vector<std::string>& argv);

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_SYSTEM_USER_H_
