# `cmake --install` lays the programs out as Debian ships a screen-saver
# module (the Debian package in debian/ is built from these rules): the
# module where the screen-saver hosts look for modules, its options beside
# xscreensaver's own, MATE's theme entry, the commands on PATH under ASCII
# names, and the settings dialog, which nobody starts by hand, among the
# system's internal programs, where the saver looks for it
# (platform/program_folder.h).

# The saver keeps its ASCII name here; the .scr name is the per-user
# install's.
install(PROGRAMS $<TARGET_FILE:mozaru-saver>
  DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME mozaru-saver)
install(TARGETS mozaru RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS mozaru-settings
  RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/mozaru-saver)
install(TARGETS mozaru-xscreensaver
  RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver)
# The idle launcher, for desktops without a screen-saver host.
install(TARGETS mozaru-idle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${CMAKE_SOURCE_DIR}/delivery/mozaru-xscreensaver.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES ${CMAKE_SOURCE_DIR}/delivery/mozaru-saver.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications/screensavers)
# The menu entry that opens the settings dialog.
install(FILES ${CMAKE_SOURCE_DIR}/delivery/mozaru-saver-settings.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
# The saver's own entry, named as its windows' application id: the shell's
# dash and window switcher take the saver's name and icon from it. It is no
# menu entry (NoDisplay), and its id differs from the MATE theme's, which
# lies in the screensavers folder below.
install(FILES ${CMAKE_SOURCE_DIR}/delivery/applications/mozaru-saver.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

foreach(n 0 1 2 3)
  install(FILES ${CMAKE_SOURCE_DIR}/delivery/MozaruData/kabe${n}.jpg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/mozaru-saver)
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/docs/man/mozaru-saver.6
              ${CMAKE_SOURCE_DIR}/docs/man/mozaru-xscreensaver.6x
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/mozaru.1
              ${CMAKE_SOURCE_DIR}/docs/man/mozaru-idle.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
