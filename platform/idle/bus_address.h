#pragma once

#include <string>
#include <vector>

namespace mozaru::platform::idle {

// Where a session bus can be reached, as GIO looks for it but without
// starting one: the addresses in DBUS_SESSION_BUS_ADDRESS (`address`, null
// when unset), else the socket "bus" in XDG_RUNTIME_DIR (`runtime_dir`).
// The launcher loads GIO only where one of them answers.
struct BusSocket {
  std::string name;  // a path, or an abstract socket's name
  bool abstract = false;

  bool operator==(const BusSocket&) const = default;
};
struct BusPlaces {
  std::vector<BusSocket> sockets;
  // An address of another transport (tcp:, unixexec:, ...), which only GIO
  // can try.
  bool other_transport = false;

  bool operator==(const BusPlaces&) const = default;
};
BusPlaces SessionBusPlaces(const char* address, const char* runtime_dir);

// Whether this process's environment names a session bus that accepts a
// connection (or one of another transport).
bool SessionBusReachable();

}  // namespace mozaru::platform::idle
