/*
 * Finds out whether a D-Bus bus answers by opening a short-lived connection to the Unix sockets
 * that the environment names. SessionBusPlaces() splits the address list, ParseBusAddress() and
 * Unescape() read each entry, and Accepts() tries the resulting sockets in order until one
 * answers. SystemBusPlaces() goes through the same parser with a default of its own. Another
 * transport is not tried here; it counts as reachable when no socket has accepted.
 */
#include "platform/idle/bus_address.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace mozaru::platform::idle {
namespace {

// One address of a D-Bus address list: its transport and the keys the
// Unix transport connects with, their %-escapes decoded.
struct BusAddress {
  std::string transport;
  std::optional<std::string> path;
  std::optional<std::string> abstract;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') {
      out += value[i];
      continue;
    }
    // Both digits must be there: "%2f" has size 3, so 0 + 2 is in range and gives 2 * 16 + 15 =
    // 47, a '/', while "%2" is refused.
    if (i + 2 >= value.size()) return std::nullopt;
    const int high = HexDigit(value[i + 1]);
    const int low = HexDigit(value[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// nullopt for an address that no client could connect to: no transport,
// a key without '=', a bad escape.
std::optional<BusAddress> ParseBusAddress(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  BusAddress address{std::string(text.substr(0, colon)), {}, {}};
  std::string_view keys = text.substr(colon + 1);
  while (!keys.empty()) {
    const size_t end = std::min(keys.find(','), keys.size());
    const std::string_view pair = keys.substr(0, end);
    // The last pair has no comma, so `end` is the size and end + 1 would lie past the view; the
    // min keeps remove_prefix() in range.
    keys.remove_prefix(std::min(end + 1, keys.size()));
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0) return std::nullopt;
    std::optional<std::string> value = Unescape(pair.substr(equals + 1));
    if (!value) return std::nullopt;
    const std::string_view key = pair.substr(0, equals);
    if (key == "path") address.path = std::move(value);
    if (key == "abstract") address.abstract = std::move(value);
  }
  return address;
}

bool Accepts(const BusSocket& socket) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // An abstract name starts after a zero byte.
  const size_t offset = socket.abstract ? 1 : 0;
  // On Linux sun_path has 108 bytes: a path may take 107 of them, which leaves the zero that ends
  // it, and an abstract name 106 after its leading zero byte.
  if (socket.name.size() + offset >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path + offset, socket.name.data(),
              socket.name.size());
  // Non-blocking, so that a bus whose queue of connections is full does
  // not hold the launcher: it takes no connection either.
  const int fd =
      ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The length ends with the name's last byte. In an abstract name zero bytes count as well, so
  // passing the size of the whole struct would name a different socket.
  const socklen_t length = static_cast<socklen_t>(
      offsetof(sockaddr_un, sun_path) + offset + socket.name.size());
  const bool accepted =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
  close(fd);
  return accepted;
}

}  // namespace

BusPlaces SessionBusPlaces(const char* address, const char* runtime_dir) {
  BusPlaces places;
  // The runtime folder counts only when the variable is unset; a set address without a usable
  // entry gets no fallback.
  if (!address) {
    if (runtime_dir && runtime_dir[0] == '/') {
      places.sockets.push_back({std::string(runtime_dir) + "/bus", false});
    }
    return places;
  }
  std::string_view rest(address);
  while (!rest.empty()) {
    const size_t end = std::min(rest.find(';'), rest.size());
    const std::optional<BusAddress> parsed =
        ParseBusAddress(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (!parsed) continue;
    // A Unix address with both keys, or with neither, adds no place.
    if (parsed->transport != "unix") {
      places.other_transport = true;
    } else if (parsed->path && !parsed->abstract) {
      places.sockets.push_back({*parsed->path, false});
    } else if (parsed->abstract && !parsed->path) {
      places.sockets.push_back({*parsed->abstract, true});
    }
  }
  return places;
}

BusPlaces SystemBusPlaces(const char* address) {
  // The address is never null here, so the branch that reads the runtime folder is not reached and
  // null will do.
  return SessionBusPlaces(
      address ? address : "unix:path=/var/run/dbus/system_bus_socket", nullptr);
}

std::optional<std::string> ReachableBusAddress(BusKind kind) {
  const char* address =
      std::getenv(kind == BusKind::kSession ? "DBUS_SESSION_BUS_ADDRESS"
                                            : "DBUS_SYSTEM_BUS_ADDRESS");
  const BusPlaces places =
      kind == BusKind::kSession
          ? SessionBusPlaces(address, std::getenv("XDG_RUNTIME_DIR"))
          : SystemBusPlaces(address);
  for (const BusSocket& socket : places.sockets) {
    if (!Accepts(socket)) continue;
    if (address) return std::string(address);
    // Only the runtime folder's bus (or the system's socket) has no
    // address of its own.
    return "unix:path=" + socket.name;
  }
  // Only an entry parsed from the variable can set other_transport, since the defaults are Unix
  // sockets; `address` is therefore not null here.
  if (places.other_transport) return std::string(address);
  return std::nullopt;
}

}  // namespace mozaru::platform::idle
