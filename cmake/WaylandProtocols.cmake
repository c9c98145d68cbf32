# Client code for Wayland protocols, generated from their XML by
# wayland-scanner at build time:
#
#   mozaru_wayland_protocols(TARGET NAME1 XML1 [NAME2 XML2 ...])
#
# makes the static library TARGET from NAME-protocol.c, with
# NAME-client-protocol.h and wayland-client's headers on its include path.
# It does not link libwayland-client: the idle launcher loads that only
# when it chooses a Wayland source, so each user of the protocols links it
# (PkgConfig::WAYLAND_CLIENT) or loads it.
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
# ext-idle-notify-v1 came with wayland-protocols 1.27.
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols>=1.27)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)

function(mozaru_wayland_protocols target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target})
  file(MAKE_DIRECTORY ${dir})
  set(sources)
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name xml)
    add_custom_command(
      OUTPUT ${dir}/${name}-client-protocol.h ${dir}/${name}-protocol.c
      COMMAND ${WAYLAND_SCANNER} client-header ${xml}
              ${dir}/${name}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${dir}/${name}-protocol.c
      DEPENDS ${xml}
      COMMENT "Generating the ${name} protocol's client code")
    list(APPEND sources ${dir}/${name}-client-protocol.h
         ${dir}/${name}-protocol.c)
  endwhile()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${dir}
    ${WAYLAND_CLIENT_INCLUDE_DIRS})
endfunction()
