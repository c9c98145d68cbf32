#pragma once

#include <gio/gio.h>

#include "platform/idle/shared_library.h"

namespace mozaru::platform::idle {

// The functions of GIO and GObject that the launcher's D-Bus code calls;
// GLib itself is linked. GIO is loaded only where a bus answers, so that a
// session without one does not pay for it.
struct GioLibrary {
  SharedLibrary gio{"libgio-2.0.so.0"};

  decltype(&g_dbus_connection_new_for_address) connection_new_for_address =
      gio.Find("g_dbus_connection_new_for_address");
  decltype(&g_dbus_connection_new_for_address_finish)
      connection_new_for_address_finish =
          gio.Find("g_dbus_connection_new_for_address_finish");
  decltype(&g_dbus_connection_call_sync) call_sync =
      gio.Find("g_dbus_connection_call_sync");
  decltype(&g_dbus_connection_call) call = gio.Find("g_dbus_connection_call");
  decltype(&g_dbus_connection_call_finish) call_finish =
      gio.Find("g_dbus_connection_call_finish");
  decltype(&g_dbus_connection_signal_subscribe) signal_subscribe =
      gio.Find("g_dbus_connection_signal_subscribe");
  decltype(&g_dbus_connection_signal_unsubscribe) signal_unsubscribe =
      gio.Find("g_dbus_connection_signal_unsubscribe");
  decltype(&g_dbus_connection_set_exit_on_close) set_exit_on_close =
      gio.Find("g_dbus_connection_set_exit_on_close");
  decltype(&g_bus_watch_name_on_connection) watch_name =
      gio.Find("g_bus_watch_name_on_connection");
  decltype(&g_bus_unwatch_name) unwatch_name = gio.Find("g_bus_unwatch_name");
  decltype(&g_cancellable_new) cancellable_new = gio.Find("g_cancellable_new");
  decltype(&g_cancellable_cancel) cancellable_cancel =
      gio.Find("g_cancellable_cancel");
  // GObject comes with GIO, which needs it.
  decltype(&g_object_ref) object_ref = gio.Find("g_object_ref");
  decltype(&g_object_unref) object_unref = gio.Find("g_object_unref");
};

// nullptr when GIO is not installed; loads it on the first call.
const GioLibrary* Gio();

}  // namespace mozaru::platform::idle
