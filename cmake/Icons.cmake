# The icon: drawn once as delivery/icons/mozaru-saver.svg, made into the
# hicolor theme's PNG sizes at build time with rsvg-convert, and laid out
# as the theme is in delivery/icons/hicolor/ of the build; installed into
# share/icons/hicolor/ for the menu entry, the MATE theme and the windows.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(MOZARU_ICON_SVG ${CMAKE_SOURCE_DIR}/delivery/icons/mozaru-saver.svg)
set(MOZARU_ICON_THEME ${MOZARU_DELIVERY_DIR}/icons/hicolor)
set(MOZARU_ICON_FILES)
foreach(size 16 22 24 32 48 64 128 256)
  set(folder ${MOZARU_ICON_THEME}/${size}x${size}/apps)
  set(png ${folder}/mozaru-saver.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size}
            --output=${png} ${MOZARU_ICON_SVG}
    DEPENDS ${MOZARU_ICON_SVG})
  list(APPEND MOZARU_ICON_FILES ${png})
  install(FILES ${png}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
set(MOZARU_ICON_SCALABLE ${MOZARU_ICON_THEME}/scalable/apps/mozaru-saver.svg)
add_custom_command(OUTPUT ${MOZARU_ICON_SCALABLE}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${MOZARU_ICON_SVG}
          ${MOZARU_ICON_SCALABLE}
  DEPENDS ${MOZARU_ICON_SVG})
list(APPEND MOZARU_ICON_FILES ${MOZARU_ICON_SCALABLE})
install(FILES ${MOZARU_ICON_SVG}
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
add_custom_target(mozaru-icons ALL DEPENDS ${MOZARU_ICON_FILES})
