# Runs the layer check over a small tree with known faults and expects it to
# fail on exactly those, so a check that passes everything cannot go unseen.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DROOT=${FIXTURE} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "the layer check passed a tree that breaks the layers")
endif()
set(expected
    "base/geometry.h: includes \"model/board.h\" from a higher layer"
    "model/board.h: includes <cairomm/context.h>, which model/ must not"
    "model/board.h: includes <fcntl.h>, which model/ must not"
    "platform/jpeg.cpp: includes <gtkmm/window.h>, which platform/ must not"
    "platform/jpeg.cpp: includes <glibmm/main.h>, which platform/ must not"
    "platform/jpeg.cpp: includes <sigc++/connection.h>"
    "platform/x11/window.cpp: includes <cairomm/context.h>"
    "platform/jpeg.cpp: includes \"model/board.h\" from a higher layer"
    "platform/jpeg.cpp: includes \"platform/gtk/app.h\" from a higher layer"
    "forms/saver_window.cpp: includes <X11/Xlib.h>, which forms/ must not"
    "forms/saver_window.cpp: includes <gdk/gdkx.h>, which forms/ must not"
    "forms/saver_window.cpp: includes <cairo-xlib.h>, which forms/ must not"
    "platform/jpeg.cpp: includes \"platform/idle/x.h\" from a higher layer"
    "platform/idle/x.cpp: includes <gtk/gtk.h>, which platform/ must not"
    "platform/idle/x.cpp: includes \"model/board.h\" from a higher layer"
    "platform/idle/x.cpp: includes \"platform/gtk/app.h\" from a higher layer"
    "platform/jpeg.cpp: includes \"platform/x11/window.h\" from a higher layer"
    "platform/x11/window.cpp: includes <gdk/gdkx.h>, which platform/ must not"
    "platform/x11/window.cpp: includes \"platform/gtk/app.h\" from a higher layer")
foreach(line ${expected})
  string(FIND "${out}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check missed: ${line}\nIt said:\n${out}")
  endif()
endforeach()
foreach(allowed "platform/gtk/app.cpp" "forms/saver_form.cpp"
                "platform/x11/window.cpp: includes <X11/Xlib.h>"
                "platform/x11/window.cpp: includes <cairo-xlib.h>"
                "forms/settei_form.h" "<string>"
                "<jpeglib.h>" "<cairo.h>" "<pango/pangocairo.h>"
                "\"base/geometry.h\"" "<gio/gio.h>"
                "<wayland-client.h>" "<X11/extensions/scrnsaver.h>"
                "\"platform/jpeg.h\"")
  string(FIND "${out}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the layer check refused what is allowed: ${allowed}\n${out}")
  endif()
endforeach()
