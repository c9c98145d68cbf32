/*
 * Chooses the account for a test's programs and builds the words that start them under it.
 * UnprivilegedTestUser fills a TestUser, whose switch_user later tells CommandAs whether to put
 * setpriv in front; WithExactly supplies the env -i part in both cases. The builders only return
 * words, which the caller has to run.
 */
#include "tests/support/system_user.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>

#include "tests/support/process.h"

namespace mozaru::e2e {

namespace {

constexpr char kTestUser[] = "mozaru-test";

}  // namespace

Environment UserBaseEnvironment(const std::filesystem::path& home,
                                const std::filesystem::path& runtime) {
  return {{"PATH", "/usr/bin:/bin"},
          {"HOME", home.string()},
          {"XDG_RUNTIME_DIR", runtime.string()},
          {"LANG", "C.UTF-8"},
          {"NO_AT_BRIDGE", "1"}};
}

std::vector<std::string> WithExactly(const Environment& env,
                                     const std::vector<std::string>& argv) {
  std::vector<std::string> command = {"/usr/bin/env", "-i"};
  // Each pair is one word and no shell reads it, so a value with spaces needs no quoting.
  for (const auto& [key, value] : env) command.push_back(key + "=" + value);
  command.insert(command.end(), argv.begin(), argv.end());
  return command;
}

std::vector<std::string> CommandAs(const TestUser& user, const Environment& env,
                                   const std::vector<std::string>& argv) {
  std::vector<std::string> command;
  // A switched user gets setpriv ... /usr/bin/env -i HOME=/h prog; otherwise the words begin at
  // /usr/bin/env.
  if (user.switch_user) {
    command = {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid),
               "--regid=" + std::to_string(user.gid), "--clear-groups"};
  }
  const std::vector<std::string> clean = WithExactly(env, argv);
  command.insert(command.end(), clean.begin(), clean.end());
  return command;
}

std::optional<TestUser> UnprivilegedTestUser(std::string* error) {
  return UnprivilegedTestUser(kTestUser, error);
}

std::optional<TestUser> UnprivilegedTestUser(const std::string& name,
                                             std::string* error) {
  TestUser user;
  // Anyone but root keeps their own ids, with name empty and switch_user false.
  if (geteuid() != 0) {
    user.uid = geteuid();
    user.gid = getegid();
    return user;
  }
  if (getpwnam(name.c_str()) == nullptr) {
    Process add({"useradd", "--system", "--no-create-home", "--home-dir",
                 "/nonexistent", "--shell", "/usr/sbin/nologin", name});
    // The exit code is not looked at: the second lookup decides, since useradd also fails when the
    // account has just appeared.
    add.WaitExit(std::chrono::seconds(30));
    // Another test run may have made it in the meantime.
    if (getpwnam(name.c_str()) == nullptr) {
      *error = "cannot create the user " + name + ": " + add.Output();
      return std::nullopt;
    }
  }
  // The entry lies in storage that a later lookup may overwrite, so the ids are copied out here.
  const passwd* entry = getpwnam(name.c_str());
  user.switch_user = true;
  user.name = name;
  user.uid = entry->pw_uid;
  user.gid = entry->pw_gid;
  return user;
}

}  // namespace mozaru::e2e
