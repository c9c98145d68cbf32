# Fails unless the newest entry of debian/changelog is the project's
# version, so that the package and --version never disagree.
#
#   cmake -DCHANGELOG=debian/changelog -DVERSION=1.0.0 -P CheckChangelog.cmake
file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^[a-z0-9.+-]+ \\(([^)]+)\\)")
  message(FATAL_ERROR "${CHANGELOG}: no version in its first line: ${first}")
endif()
set(package_version "${CMAKE_MATCH_1}")
# A Debian revision (-1) or an epoch (1:) is the package's own business.
string(REGEX REPLACE "^[0-9]+:" "" upstream "${package_version}")
string(REGEX REPLACE "-[^-]*$" "" upstream "${upstream}")
if(NOT upstream STREQUAL VERSION)
  message(FATAL_ERROR
    "${CHANGELOG} says ${package_version}, the project is ${VERSION}")
endif()
message(STATUS "debian/changelog carries ${VERSION}")
