/*
 * Asks mutter for an idle watch over D-Bus and runs the idle callback when a signal with that
 * watch's id arrives. A second path follows the owner of the monitor's name: when it changes,
 * OnOwner() drops the old id and calls Watch() with the kept interval. Both paths meet in watch_.
 * The Bus is held by reference and must outlive the monitor.
 */
#include "platform/idle/gnome_idle.h"

#include <gio/gio.h>

#include "platform/guarded.h"
#include "platform/idle/gio_library.h"

namespace mozaru::platform::idle {
namespace {

constexpr char kMonitorName[] = "org.gnome.Mutter.IdleMonitor";
constexpr char kMonitorPath[] = "/org/gnome/Mutter/IdleMonitor/Core";
constexpr char kMonitorInterface[] = "org.gnome.Mutter.IdleMonitor";

}  // namespace

Result<std::unique_ptr<GnomeIdleMonitor>> GnomeIdleMonitor::Connect(
    const Bus& bus, IdleCallback on_idle,
    std::function<void(const std::string&)> on_lost) {
  if (!bus.HasOwner(kMonitorName)) {
    return Error{"GNOME's idle monitor is not on the session bus"};
  }
  return std::unique_ptr<GnomeIdleMonitor>(
      new GnomeIdleMonitor(bus, std::move(on_idle), std::move(on_lost)));
}

GnomeIdleMonitor::GnomeIdleMonitor(
    const Bus& bus, IdleCallback on_idle,
    std::function<void(const std::string&)> on_lost)
    : bus_(bus),
      on_idle_(std::move(on_idle)),
      on_lost_(std::move(on_lost)),
      fired_(bus, kMonitorName, kMonitorInterface, "WatchFired", kMonitorPath,
             nullptr, [this](const char*, GVariant* parameters) {
               if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(u)"))) {
                 return;
               }
               guint32 id = 0;
               g_variant_get(parameters, "(u)", &id);
               // With watch_ at 7, a signal with id 7 runs the callback and one with id 5 does
               // not; after Unwatch() no id matches.
               if (watch_ != 0 && id == watch_) on_idle_();
             }) {
  name_watch_ = Gio()->watch_name(
      bus.connection(), kMonitorName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      reinterpret_cast<GBusNameAppearedCallback>(Appeared), nullptr, this,
      nullptr);
}

GnomeIdleMonitor::~GnomeIdleMonitor() {
  // The name watch holds a raw `this`, so it ends before the members do.
  Gio()->unwatch_name(name_watch_);
  Unwatch();
}

Status GnomeIdleMonitor::Watch(uint32_t idle_ms) {
  if (idle_ms_ == idle_ms && watch_ != 0) return {};
  Unwatch();
  // Kept even if the call below fails, so that OnOwner() can try the same interval with the next
  // owner.
  idle_ms_ = idle_ms;
  // "(t)" reads a 64-bit argument from the variable argument list, hence the cast of the 32-bit
  // interval.
  Result<GVariant*> reply =
      bus_.Call(kMonitorName, kMonitorPath, kMonitorInterface, "AddIdleWatch",
                g_variant_new("(t)", static_cast<guint64>(idle_ms)), "(u)");
  if (!reply) {
    return Error{"GNOME's idle monitor refused a watch: " + reply.message()};
  }
  g_variant_get(*reply, "(u)", &watch_);
  g_variant_unref(*reply);
  told_lost_ = false;
  return {};
}

void GnomeIdleMonitor::Unwatch() {
  if (watch_ == 0) return;
  // A monitor that is gone has dropped the watch itself.
  Result<GVariant*> reply =
      bus_.Call(kMonitorName, kMonitorPath, kMonitorInterface, "RemoveWatch",
                g_variant_new("(u)", watch_), "()");
  if (reply) g_variant_unref(*reply);
  watch_ = 0;
}

void GnomeIdleMonitor::Appeared(GDBusConnection*, const char*,
                                const char* owner, void* self) {
  Guarded([&] { static_cast<GnomeIdleMonitor*>(self)->OnOwner(owner); });
}

void GnomeIdleMonitor::OnOwner(const std::string& owner) {
  // The first owner seen is the one the first watch went to.
  if (owner_.empty() || owner == owner_) {
    owner_ = owner;
    return;
  }
  owner_ = owner;
  // The watches of the old owner went with it.
  watch_ = 0;
  if (!idle_ms_) return;
  // watch_ must already be 0 here, or Watch() would see the same interval with a live watch and
  // return without asking.
  const Status watching = Watch(*idle_ms_);
  if (!watching && !told_lost_) {
    told_lost_ = true;
    on_lost_("GNOME's idle monitor restarted and " + watching.message());
  }
}

}  // namespace mozaru::platform::idle
