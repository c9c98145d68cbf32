# Checks that every include points down the layers:
#
#   base      <- model      (plain C++: no toolkit, drawing, picture or
#   base      <- platform       system-call headers in base/ and model/)
#   platform  <- platform/x11  (windows on Xlib alone, no toolkit)
#                              (platform/ and platform/x11 draw through the
#                              C libraries, never their C++ bindings)
#   platform, platform/x11 <- platform/gtk
#                              (the window system through GDK and GTK)
#   platform  <- platform/idle (the idle launcher's sessions: D-Bus, Wayland
#                               and X11 idle time, no toolkit)
#   base, model, platform <- forms <- programs
#                               (no window-system header in forms/: the
#                               windows live in platform/x11 and
#                               platform/gtk)
#
#   cmake -DROOT=<source folder> -P cmake/CheckLayers.cmake
#
# Prints every include that breaks the rule and fails when there is one.
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "CheckLayers: give -DROOT=<source folder>")
endif()

# What each layer may include of ours, by the include's first folder(s).
set(allowed_base "base")
set(allowed_model "base;model")
set(allowed_platform "base;platform")
set(allowed_platform_x11 "base;platform;platform/x11")
set(allowed_platform_gtk "base;platform;platform/x11;platform/gtk")
set(allowed_platform_idle "base;platform;platform/idle")
set(allowed_forms
    "base;model;platform;platform/x11;platform/gtk;platform/idle;forms")
set(allowed_programs
    "base;model;platform;platform/x11;platform/gtk;platform/idle;forms;programs")
# Folders inside platform/ that "platform" alone does not cover.
set(platform_subfolders "platform/x11;platform/gtk;platform/idle")

# Headers that no plain-C++ layer may include: the toolkit, drawing, text,
# pictures, X11 and the system calls for files and processes.
set(plain_forbidden
    "^(gtk|gtkmm|gdk|gdkmm|glib|glibmm|giomm|gio|cairo|cairomm|pango|pangomm|X11|wayland)[-/.]"
    "^(jpeglib|jerror|turbojpeg|gtk|glib|cairo|pango)[^/]*\\.h$"
    "^(fcntl|unistd|dirent|poll|signal|spawn)\\.h$"
    "^sys/"
    "^(fstream|cstdio|filesystem|thread|future)$")
# The C++ bindings of GLib, cairo and Pango, which only the dialogs' layer
# (platform/gtk, with gtkmm) may use: what the saver and the module share
# loads none of them.
set(bindings_forbidden "^(glibmm|giomm|cairomm|pangomm|sigc\\+\\+)[-/.]")
# Outside platform/x11, platform/gtk and platform/idle (and the forms and
# programs above them) nothing may talk to the window system.
set(platform_forbidden
    "^(gtk|gtkmm|gdk|gdkmm|X11|wayland)[-/.]" ${bindings_forbidden})
# Windows on Xlib alone: no toolkit, and X11 only.
set(platform_x11_forbidden
    "^(gtk|gtkmm|gdk|gdkmm|wayland)[-/.]" ${bindings_forbidden})
# The idle launcher's platform talks to the session, never to a toolkit.
set(platform_idle_forbidden
    "^(gtk|gtkmm|gdk|gdkmm|glibmm|giomm|cairo|cairomm|pango|pangomm)[-/.]")

# The forms talk to the window system only through platform/x11 and
# platform/gtk: no GDK or GTK C header, no X11, XCB, Wayland or cairo-xlib.
# The dialogs' widgets are gtkmm's, which forms/ may still use.
set(forms_forbidden
    "^(gdk|gtk|X11|xcb|wayland)[-/.]"
    "^cairo-xlib")

set(failures "")
foreach(layer base model platform forms programs)
  file(GLOB_RECURSE files RELATIVE "${ROOT}"
       "${ROOT}/${layer}/*.h" "${ROOT}/${layer}/*.cpp")
  foreach(file ${files})
    set(key ${layer})
    if(file MATCHES "^platform/x11/")
      set(key platform_x11)
    elseif(file MATCHES "^platform/gtk/")
      set(key platform_gtk)
    elseif(file MATCHES "^platform/idle/")
      set(key platform_idle)
    endif()
    file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        set(ok FALSE)
        foreach(prefix ${allowed_${key}})
          string(LENGTH "${prefix}/" n)
          string(SUBSTRING "${target}" 0 ${n} head)
          if(head STREQUAL "${prefix}/")
            # platform/ does not cover its subfolders unless they are listed.
            set(covered TRUE)
            if(prefix STREQUAL "platform")
              foreach(sub ${platform_subfolders})
                string(LENGTH "${sub}/" m)
                string(SUBSTRING "${target}" 0 ${m} sub_head)
                if(sub_head STREQUAL "${sub}/" AND
                   NOT "${sub}" IN_LIST allowed_${key})
                  set(covered FALSE)
                endif()
              endforeach()
            endif()
            if(covered)
              set(ok TRUE)
            endif()
          endif()
        endforeach()
        if(NOT ok)
          list(APPEND failures "${file}: includes \"${target}\" from a higher layer")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(target "${CMAKE_MATCH_1}")
        set(patterns "")
        if(key STREQUAL "base" OR key STREQUAL "model")
          set(patterns ${plain_forbidden})
        elseif(key STREQUAL "platform")
          set(patterns ${platform_forbidden})
        elseif(key STREQUAL "forms")
          set(patterns ${forms_forbidden})
        elseif(key STREQUAL "platform_idle")
          set(patterns ${platform_idle_forbidden})
        elseif(key STREQUAL "platform_x11")
          set(patterns ${platform_x11_forbidden})
        endif()
        foreach(pattern ${patterns})
          if(target MATCHES "${pattern}")
            list(APPEND failures "${file}: includes <${target}>, which ${layer}/ must not")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "Includes that break the layers:\n${text}")
endif()
message(STATUS "Every include points down the layers")
