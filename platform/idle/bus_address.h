#pragma once

#include <optional>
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

// The places of the system bus: DBUS_SYSTEM_BUS_ADDRESS (`address`), else
// the well-known socket of the system's bus.
BusPlaces SystemBusPlaces(const char* address);

enum class BusKind { kSession, kSystem };

// The address to hand GIO for the bus that this process's environment
// names, when one of its sockets accepts a connection (or it names another
// transport); nullopt otherwise. GIO parses the address again when it
// connects: this reading only decides whether to load GIO at all, since
// GIO alone costs about 2 MB of the launcher's 6 MB in a session without a
// bus.
std::optional<std::string> ReachableBusAddress(BusKind kind);

}  // namespace mozaru::platform::idle
