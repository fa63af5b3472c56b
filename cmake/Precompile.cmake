# SPDX-License-Identifier: MIT
# Precompiled headers for the test programs over Qt Widgets. Most of such a unit's compile time is
# parsing the standard, Qt and GoogleTest headers; a target compiles one to eight units, so a
# header precompiled per target would cost about what it saves. Instead the test programs that
# use Qt Widgets share one, which a small target of their flags precompiles; it saves about a
# sixth of their units' time. Loading a precompiled header costs seconds of its own, which the
# units of test programs without Qt Widgets did not win back, and GCC 12 does not keep the
# standard library's `#pragma GCC diagnostic` in it, so optimised code would get the false
# -Warray-bounds and -Wstringop-* warnings the library silences there: those go without.
# Nothing here names a target: tessellon_precompile_headers(), called once at the end of the
# top-level list file, looks at every test program and the usage requirements it gets.
# GCC refuses a precompiled header (-Winvalid-pch, an error with -Werror) when a macro it was
# built with is missing or one it tests is set, so a program must get Qt Widgets' defines and set
# no Qt or GoogleTest macro of its own. X11, GLib and AT-SPI headers stay out: their macros (None,
# Bool, Status, signals) break code that comes after them.

# The code of test programs is built with options of its own (quick to build, not instrumented);
# the precompiled header of test code must be built with the same.
function(tessellon_test_code_options target)
  target_compile_options(${target} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>")
  if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
  set_property(TARGET ${target} PROPERTY TESSELLON_TEST_CODE ON)
endfunction()

set(TESSELLON_PCH_STANDARD
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set>
  <stdexcept> <string> <string_view> <thread> <utility> <variant> <vector>)
set(TESSELLON_PCH_QT_CORE
  <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash>
  <QLoggingCategory> <QObject> <QPointer> <QString> <QStringList> <QTemporaryDir> <QThreadPool>
  <QTimer> <QUrl>)
set(TESSELLON_PCH_QT_WIDGETS
  <QAbstractButton> <QAccessible> <QApplication> <QColor> <QFontMetricsF> <QHBoxLayout> <QImage>
  <QLabel> <QLineEdit> <QPainter> <QPainterPath> <QVBoxLayout> <QWidget>)
set(TESSELLON_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)

# Every target whose usage requirements `target` gets, directly or through the libraries it links,
# into `out` (a static library's private links are linked, but give their users no defines).
function(tessellon_linked_closure target out)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(real ${item} ALIASED_TARGET)
    if(real)
      list(APPEND queue ${real})
      continue()
    endif()
    set(links "")
    get_target_property(imported ${item} IMPORTED)
    get_target_property(type ${item} TYPE)
    # Its own links for the target itself; only what the others pass on to their users.
    if(item STREQUAL target AND NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${item} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link IN LISTS links)
      if(NOT link MATCHES "[$<>]")
        list(APPEND queue "${link}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

function(tessellon_collect_targets folder out)
  get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS folders)
    tessellon_collect_targets("${child}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} "${targets}" PARENT_SCOPE)
endfunction()

option(TESSELLON_PRECOMPILED_HEADERS "Share precompiled standard, Qt and GoogleTest headers between the test programs over Qt Widgets" ON)

function(tessellon_precompile_headers)
  # GCC's headers only: the fuzz build (clang) is small and builds without them.
  if(NOT TESSELLON_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  tessellon_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  set(donors "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(test_code ${target} TESSELLON_TEST_CODE)
    if(NOT test_code)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    if(NOT sources MATCHES "\\.(cpp|cxx|cc)(;|$)")
      continue()
    endif()
    tessellon_linked_closure(${target} linked)
    if(NOT "tessellon_options" IN_LIST linked OR NOT "Qt6::Widgets" IN_LIST linked
        OR NOT ("GTest::gtest" IN_LIST linked OR "GTest::GTest" IN_LIST linked))
      continue()
    endif()
    get_target_property(defines ${target} COMPILE_DEFINITIONS)
    if(defines MATCHES "(^|;)(QT_|GTEST_)")
      continue()
    endif()
    set(headers ${TESSELLON_PCH_STANDARD} ${TESSELLON_PCH_QT_CORE} ${TESSELLON_PCH_QT_WIDGETS} ${TESSELLON_PCH_GTEST})
    set(libraries tessellon_options Qt6::Widgets GTest::gtest GTest::gmock)
    set(kind "widgets_gtest")
    set(donor "tessellon_pch_tests_${kind}_pic")
    if(NOT donor IN_LIST donors)
      list(APPEND donors ${donor})
      set(source "${PROJECT_BINARY_DIR}/PrecompiledHeaders/${donor}.cpp")
      file(CONFIGURE OUTPUT "${source}" CONTENT "// Generated: the target exists to precompile its headers.\n")
      # The imported targets of the folders that found them are not seen here.
      find_package(Qt6 REQUIRED COMPONENTS Core Widgets)
      find_package(GTest REQUIRED)
      add_library(${donor} OBJECT "${source}")
      target_link_libraries(${donor} PRIVATE ${libraries})
      # Qt's targets make their users position independent.
      set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE ON UNITY_BUILD OFF)
      tessellon_test_code_options(${donor})
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${donor} PRIVATE ${headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endforeach()
endfunction()
