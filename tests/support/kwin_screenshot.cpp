// kwin_screenshot FILE: writes KWin's whole workspace (every output) as a
// PNG file, through org.kde.KWin.ScreenShot2's CaptureWorkspace on the
// session bus. KWin answers with the picture's size and writes its pixels
// to the pipe it was given, then closes it.
#include <cairo.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kwin_screenshot FILE\n");
    return 2;
  }
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "kwin_screenshot: %s\n", error->message);
    return 1;
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return 1;
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&pipe_fds[1], 1);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "native-resolution",
                        g_variant_new_boolean(TRUE));
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.kde.KWin", "/org/kde/KWin/ScreenShot2",
      "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
      g_variant_new("(a{sv}h)", &options, 0), G_VARIANT_TYPE("(a{sv})"),
      G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, &error);
  g_object_unref(fds);
  if (!reply) {
    std::fprintf(stderr, "kwin_screenshot: %s\n", error->message);
    return 1;
  }
  GVariant* results = g_variant_get_child_value(reply, 0);
  guint32 width = 0, height = 0, stride = 0, format = 0;
  g_variant_lookup(results, "width", "u", &width);
  g_variant_lookup(results, "height", "u", &height);
  g_variant_lookup(results, "stride", "u", &stride);
  g_variant_lookup(results, "format", "u", &format);
  std::vector<unsigned char> pixels;
  unsigned char buffer[65536];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) {
    pixels.insert(pixels.end(), buffer, buffer + got);
  }
  if (width == 0 || pixels.size() < static_cast<size_t>(stride) * height) {
    std::fprintf(stderr, "kwin_screenshot: %zu bytes for %ux%u\n",
                 pixels.size(), width, height);
    return 1;
  }
  // QImage's 32-bit formats (RGB32, ARGB32 and its premultiplied form)
  // lie in memory as cairo's do on a little-endian machine; the alpha
  // does not matter for a picture of the screen.
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int out_stride = cairo_image_surface_get_stride(surface);
  for (guint32 y = 0; y < height; ++y) {
    for (guint32 x = 0; x < width * 4; ++x) {
      data[y * out_stride + x] = pixels[y * stride + x];
    }
  }
  cairo_surface_mark_dirty(surface);
  const bool written =
      cairo_surface_write_to_png(surface, argv[1]) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  g_variant_unref(results);
  g_variant_unref(reply);
  g_object_unref(bus);
  if (!written)
    std::fprintf(stderr, "kwin_screenshot: cannot write the file\n");
  return written ? 0 : 1;
}
