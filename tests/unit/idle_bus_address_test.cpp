// Where the idle launcher looks for a session bus before it loads GIO: the
// sockets that DBUS_SESSION_BUS_ADDRESS or XDG_RUNTIME_DIR name, and
// whether one of them takes a connection.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/idle/bus_address.h"
#include "tests/support/files.h"

namespace mozaru::platform::idle {
namespace {

namespace fs = std::filesystem;

TEST(IdleBusAddressTest, NamesTheSocketsOfTheAddressOrTheRuntimeFolder) {
  struct Case {
    const char* address;
    const char* runtime_dir;
    BusPlaces places;
  };
  const Case cases[] = {
      // Unset: the runtime folder's bus, as GIO and systemd have it.
      {nullptr, "/run/user/1000", {{{"/run/user/1000/bus", false}}, false}},
      {nullptr, nullptr, {}},
      {nullptr, "relative", {}},
      // Set, even empty, it is all there is: no bus is started.
      {"", "/run/user/1000", {}},
      {"unix:path=/run/user/1000/bus",
       nullptr,
       {{{"/run/user/1000/bus", false}}, false}},
      // dbus-launch's kind, with a guid and an escape.
      {"unix:abstract=/tmp/dbus-Ab%2c1,guid=0123456789abcdef",
       nullptr,
       {{{"/tmp/dbus-Ab,1", true}}, false}},
      // A list: each address that could be reached, in order.
      {"unix:path=/a;unix:abstract=b;tcp:host=localhost,port=1",
       nullptr,
       {{{"/a", false}, {"b", true}}, true}},
      // Unusable: listening-only keys, both keys, bad escapes, no transport.
      {"unix:tmpdir=/tmp;unix:path=/a,abstract=b;unix:path=/a%zz;"
       "unix:path=/a%2;path=/a;:path=/a;unix:path",
       nullptr,
       {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SessionBusPlaces(c.address, c.runtime_dir), c.places)
        << (c.address ? c.address : "(unset)");
  }
}

TEST(IdleBusAddressTest, ABusIsReachedOnlyWhereASocketListens) {
  const fs::path folder = test::MakeTempFolder("idle_bus_address.");
  const fs::path socket_path = folder / "bus";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(),
               sizeof(address.sun_path) - 1);
  ASSERT_EQ(
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
      0);
  ASSERT_EQ(listen(listener, 4), 0);

  // The test's own environment comes back afterwards.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::optional<std::string> saved_address =
      saved("DBUS_SESSION_BUS_ADDRESS");
  const std::optional<std::string> saved_runtime_dir = saved("XDG_RUNTIME_DIR");
  const auto reachable = [](const char* bus_address, const char* runtime_dir) {
    if (bus_address) {
      setenv("DBUS_SESSION_BUS_ADDRESS", bus_address, 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    setenv("XDG_RUNTIME_DIR", runtime_dir, 1);
    return ReachableBusAddress(BusKind::kSession).has_value();
  };
  const std::string listening = "unix:path=" + socket_path.string();
  const std::string missing = "unix:path=" + (folder / "none").string();
  EXPECT_TRUE(reachable(listening.c_str(), "/nonexistent"));
  EXPECT_TRUE(reachable((missing + ";" + listening).c_str(), "/nonexistent"));
  EXPECT_TRUE(reachable(nullptr, folder.c_str()));
  EXPECT_FALSE(reachable(missing.c_str(), folder.c_str()));
  EXPECT_FALSE(reachable(nullptr, (folder / "none").c_str()));
  close(listener);
  // A socket file left behind by a bus that is gone takes no connection.
  EXPECT_FALSE(reachable(listening.c_str(), "/nonexistent"));
  for (const auto& [name, value] :
       {std::pair{"DBUS_SESSION_BUS_ADDRESS", saved_address},
        std::pair{"XDG_RUNTIME_DIR", saved_runtime_dir}}) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace mozaru::platform::idle
