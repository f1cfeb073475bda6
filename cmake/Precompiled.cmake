# Precompiled headers: the standard library, glm and GoogleTest are parsed once per build instead
# of once per source file, which was half of a clean build's compile time. Every C++ target of
# the tree reuses one of two headers (the tests' one adds GoogleTest), so each is compiled once.
#
# Only with GCC (clang rejects a header built with other definitions instead of ignoring it) and
# not through ccache: it can hardly reuse what was compiled against a freshly built header, so a
# build with ccache gains more from its cache than from these. Whether a build
# uses them or not, a source file still has to include what it uses: builds with ccache or
# BALLGATE_PCH=OFF see every missing include.
option(BALLGATE_PCH "Precompile the common headers (GCC, not through ccache)" ON)

include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)

set(_ballgate_pch_common
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <sstream> <string> <string_view> <thread> <unordered_map> <utility>
  <variant> <vector> <glm/glm.hpp> <glm/gtc/quaternion.hpp>)

function(_ballgate_pch_owner name)
  set(source ${CMAKE_BINARY_DIR}/pch/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled header's own target; it builds nothing else.\n")
  add_library(${name} OBJECT ${source})
  set_target_properties(${name} PROPERTIES BALLGATE_BUILD_ONLY ON)
  target_precompile_headers(${name} PRIVATE ${ARGN})
endfunction()

function(ballgate_precompile_headers)
  if(NOT BALLGATE_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
    return()
  endif()
  ballgate_collect_targets(${PROJECT_SOURCE_DIR} targets)
  _ballgate_pch_owner(ballgate_pch ${_ballgate_pch_common})
  target_link_libraries(ballgate_pch PRIVATE PkgConfig::GLM)
  if(TARGET GTest::gtest)
    _ballgate_pch_owner(ballgate_test_pch ${_ballgate_pch_common} <gtest/gtest.h>)
    target_link_libraries(ballgate_test_pch PRIVATE PkgConfig::GLM GTest::gtest)
  endif()
  # SDL's flags define _REENTRANT, which the C library's headers look at (to no effect with g++,
  # which asks for the newest POSIX anyway): defined everywhere, one header fits every target.
  target_compile_definitions(ballgate_pch PRIVATE _REENTRANT)
  if(TARGET ballgate_test_pch)
    target_compile_definitions(ballgate_test_pch PRIVATE _REENTRANT)
  endif()
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    if(imported OR NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    target_compile_definitions(${t} PRIVATE _REENTRANT)
    # The tests' header where GoogleTest's own definitions are in force, the common one elsewhere.
    get_target_property(links ${t} LINK_LIBRARIES)
    if(TARGET ballgate_test_pch AND "GTest::gtest" IN_LIST links)
      target_precompile_headers(${t} REUSE_FROM ballgate_test_pch)
    else()
      target_precompile_headers(${t} REUSE_FROM ballgate_pch)
    endif()
  endforeach()
endfunction()
