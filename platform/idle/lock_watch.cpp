/*
 * Reports through signals that the lock or gnome-shell's overview became active, and asks over
 * D-Bus when the current state is wanted. LockWatch::Connect() settles on one source and stores
 * its service, path and interface, which Locked() uses later for its query. Replies pass through
 * TakeBool() and property changes through ChangedToTrue(), so a missing or oddly typed answer
 * becomes nullopt or false. The session bus is borrowed and must outlive these objects, while the
 * system bus belongs to the LockWatch that opened it.
 */
#include "platform/idle/lock_watch.h"

#include <gio/gio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace mozaru::platform::idle {
namespace {

constexpr char kLogind[] = "org.freedesktop.login1";
constexpr char kLogindSession[] = "org.freedesktop.login1.Session";

constexpr char kShell[] = "org.gnome.Shell";
constexpr char kShellPath[] = "/org/gnome/Shell";

// A (b) reply or a boolean variant as a bool; nullopt for anything else.
std::optional<bool> TakeBool(Result<GVariant*> reply) {
  if (!reply) return std::nullopt;
  std::optional<bool> value;
  // GetActive answers with a tuple, "(b)", while Bus::Property() has already unwrapped its value
  // to a plain "b"; both shapes come through here.
  if (g_variant_is_of_type(*reply, G_VARIANT_TYPE("(b)"))) {
    gboolean b = FALSE;
    g_variant_get(*reply, "(b)", &b);
    value = b;
  } else if (g_variant_is_of_type(*reply, G_VARIANT_TYPE_BOOLEAN)) {
    value = g_variant_get_boolean(*reply);
  }
  // The reference is used up whatever the type was, so a caller that only borrows its variant has
  // to add one first.
  g_variant_unref(*reply);
  return value;
}

// Whether a PropertiesChanged signal's parameters set `property` to true.
bool ChangedToTrue(GVariant* parameters, const char* property) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) {
    return false;
  }
  GVariant* changed = g_variant_get_child_value(parameters, 1);
  gboolean value = FALSE;
  // The lookup fails when the property is absent or not a boolean. A change to false is found but
  // still returns false, so unlocking or closing does not run a callback.
  const bool set = g_variant_lookup(changed, property, "b", &value);
  g_variant_unref(changed);
  return set && value;
}

// logind's object for this process's session: XDG_SESSION_ID's, else the
// one the process belongs to.
Result<std::string> LogindSessionPath(const Bus& bus) {
  const char* id = std::getenv("XDG_SESSION_ID");
  Result<GVariant*> reply =
      id && *id ? bus.Call(kLogind, "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "GetSession",
                           g_variant_new("(s)", id), "(o)")
                : bus.Call(kLogind, "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "GetSessionByPID",
                           g_variant_new("(u)", static_cast<guint32>(getpid())),
                           "(o)");
  MOZARU_TRY(reply);
  const char* path = nullptr;
  g_variant_get(*reply, "(&o)", &path);
  // "&o" lends a pointer into the reply, so the path is copied before the reply is released.
  std::string session = path;
  g_variant_unref(*reply);
  return session;
}

}  // namespace

// Takes the first desktop in the table that both owns its name and answers GetActive, and falls
// back to logind when none does or when session_bus is null. The fields set for a desktop that did
// not answer are overwritten in the logind branch.
Result<std::unique_ptr<LockWatch>> LockWatch::Connect(
    const Bus* session_bus, std::function<void()> on_locked) {
  std::unique_ptr<LockWatch> watch(new LockWatch());
  watch->on_locked_ = std::move(on_locked);
  // The handlers keep this raw pointer; it stays valid because returning the unique_ptr moves
  // ownership and not the object.
  LockWatch* self = watch.get();
  const auto on_active = [self](const char*, GVariant* parameters) {
    // The signal's parameters are only lent to the handler, and TakeBool() releases what it gets,
    // so it is given a reference of its own.
    if (TakeBool(g_variant_ref(parameters)).value_or(false)) {
      self->on_locked_();
    }
  };
  // GNOME's shell, then KDE's locker, each where it answers GetActive.
  struct Desktop {
    const char* name;
    const char* service;
    const char* path;
    const char* interface;
  };
  static const Desktop kDesktops[] = {
      {"GNOME's screen shield", "org.gnome.ScreenSaver",
       "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
      {"the desktop's screen locker", "org.freedesktop.ScreenSaver",
       "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
  };
  if (session_bus) {
    for (const Desktop& desktop : kDesktops) {
      if (!session_bus->HasOwner(desktop.service)) continue;
      watch->bus_ = session_bus;
      watch->name_ = desktop.name;
      watch->service_ = desktop.service;
      watch->path_ = desktop.path;
      watch->interface_ = desktop.interface;
      // The signal is watched before the state is asked, so that no change
      // falls between the two.
      watch->active_changed_ = std::make_unique<SignalWatch>(
          *session_bus, desktop.service, desktop.interface, "ActiveChanged",
          desktop.path, nullptr, on_active);
      // This tests whether there was an answer, not what it was: a screen that is unlocked replies
      // false and is still chosen.
      if (TakeBool(session_bus->Call(desktop.service, desktop.path,
                                     desktop.interface, "GetActive", nullptr,
                                     "(b)"))) {
        return watch;
      }
      // Ends the subscription to a desktop that gave no usable answer, so that it cannot report a
      // lock beside the source chosen later.
      watch->active_changed_.reset();
    }
  }
  Result<std::unique_ptr<Bus>> system_bus = Bus::Connect(Bus::Kind::kSystem);
  if (!system_bus) {
    return Error{
        "no lock screen to watch (no GNOME or freedesktop screen "
        "saver on the session bus; logind: " +
        system_bus.message() + ")"};
  }
  Result<std::string> path = LogindSessionPath(**system_bus);
  if (!path) {
    return Error{
        "no lock screen to watch: logind knows no session of this "
        "process (" +
        path.message() + ")"};
  }
  watch->system_bus_ = std::move(*system_bus);
  watch->bus_ = watch->system_bus_.get();
  watch->logind_ = true;
  watch->name_ = "logind's session";
  watch->service_ = kLogind;
  watch->path_ = *path;
  watch->interface_ = kLogindSession;
  // Two signals lead to on_locked_ under logind, the Lock request and LockedHint turning true, so
  // the callback may run twice for one lock and has to bear that.
  watch->lock_ = std::make_unique<SignalWatch>(
      *watch->bus_, kLogind, kLogindSession, "Lock", path->c_str(), nullptr,
      [self](const char*, GVariant*) { self->on_locked_(); });
  // The first argument of PropertiesChanged names the interface whose properties changed; matching
  // it leaves out changes to other interfaces of the same object.
  watch->properties_ = std::make_unique<SignalWatch>(
      *watch->bus_, kLogind, "org.freedesktop.DBus.Properties",
      "PropertiesChanged", path->c_str(), kLogindSession,
      [self](const char*, GVariant* parameters) {
        if (ChangedToTrue(parameters, "LockedHint")) self->on_locked_();
      });
  return watch;
}

LockWatch::~LockWatch() = default;

bool LockWatch::Locked() const {
  // logind keeps the state as a property, whereas the screen savers offer a method. Either query
  // blocks the caller until the reply or the bus timeout.
  if (logind_) {
    return TakeBool(bus_->Property(service_.c_str(), path_.c_str(),
                                   interface_.c_str(), "LockedHint"))
        .value_or(false);
  }
  return TakeBool(bus_->Call(service_.c_str(), path_.c_str(),
                             interface_.c_str(), "GetActive", nullptr, "(b)"))
      .value_or(false);
}

Result<std::unique_ptr<ShellOverview>> ShellOverview::Connect(
    const Bus& session_bus, std::function<void()> on_opened) {
  if (!session_bus.HasOwner(kShell)) {
    return Error{"gnome-shell is not on the session bus"};
  }
  return std::unique_ptr<ShellOverview>(
      new ShellOverview(session_bus, std::move(on_opened)));
}

// The subscription is the last member to be set up, so on_opened_ is in place before a signal can
// reach the handler.
ShellOverview::ShellOverview(const Bus& bus, std::function<void()> on_opened)
    : bus_(bus),
      on_opened_(std::move(on_opened)),
      changed_(bus, kShell, "org.freedesktop.DBus.Properties",
               "PropertiesChanged", kShellPath, kShell,
               [this](const char*, GVariant* parameters) {
                 if (ChangedToTrue(parameters, "OverviewActive")) on_opened_();
               }) {}

std::optional<bool> ShellOverview::Open() const {
  return TakeBool(bus_.Property(kShell, kShellPath, kShell, "OverviewActive"));
}

Status ShellOverview::Close() const {
  // gnome-shell 43 lets any client of the session set the property, as its
  // own overview key does.
  Result<GVariant*> reply =
      bus_.Call(kShell, kShellPath, "org.freedesktop.DBus.Properties", "Set",
                g_variant_new("(ssv)", kShell, "OverviewActive",
                              g_variant_new_boolean(FALSE)),
                "()");
  MOZARU_TRY(reply);
  g_variant_unref(*reply);
  return {};
}

}  // namespace mozaru::platform::idle
