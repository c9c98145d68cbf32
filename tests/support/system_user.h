// The account that end-to-end tests run a program as when the program
// refuses to run as root (a screen-saver daemon starts no module then).
#ifndef MOZARU_TESTS_SUPPORT_SYSTEM_USER_H_
#define MOZARU_TESTS_SUPPORT_SYSTEM_USER_H_

#include <sys/types.h>

#include <optional>
#include <string>

namespace mozaru::e2e {

struct TestUser {
  // Whether commands must switch to the account (runuser -u name --).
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

}  // namespace mozaru::e2e

#endif  // MOZARU_TESTS_SUPPORT_SYSTEM_USER_H_
