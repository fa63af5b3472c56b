# SPDX-License-Identifier: MIT
# One interface target carries the language level, warnings and Qt defines to every project target.
add_library(tessellon_options INTERFACE)
target_compile_features(tessellon_options INTERFACE cxx_std_20)
target_compile_options(tessellon_options INTERFACE -Wall -Wextra -Wpedantic)
if(TESSELLON_WERROR)
  target_compile_options(tessellon_options INTERFACE -Werror)
endif()
target_compile_definitions(tessellon_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_USE_QSTRINGBUILDER
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
target_include_directories(tessellon_options INTERFACE "${PROJECT_SOURCE_DIR}/Sources")
