# SPDX-License-Identifier: MIT
# One interface target carries the language level, warnings, hardening and Qt defines to every
# project target.
add_library(tessellon_options INTERFACE)
target_compile_features(tessellon_options INTERFACE cxx_std_20)
target_compile_options(tessellon_options INTERFACE
  -Wall -Wextra -Wpedantic
  -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
# In a unity build a class of one file that holds a type of another file's anonymous namespace is
# still private to that file: the warning only knows the main file.
# GCC's own warning: clang (the fuzz build) has no such option and would warn of it.
target_compile_options(tessellon_options INTERFACE
  "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<BOOL:$<TARGET_PROPERTY:UNITY_BUILD>>>:-Wno-subobject-linkage>")
if(TESSELLON_WERROR)
  target_compile_options(tessellon_options INTERFACE -Werror)
endif()

# Optimised builds are the ones users run: fortified libc calls, stack canaries, and a GOT that is
# read-only once the program has started.
set(optimised "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
target_compile_definitions(tessellon_options INTERFACE "$<${optimised}:_FORTIFY_SOURCE=2>")
target_compile_options(tessellon_options INTERFACE "$<${optimised}:-fstack-protector-strong>")
target_link_options(tessellon_options INTERFACE "$<${optimised}:LINKER:-z,relro,-z,now>")

target_compile_definitions(tessellon_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_USE_QSTRINGBUILDER
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
target_include_directories(tessellon_options INTERFACE "${PROJECT_SOURCE_DIR}/Sources")

# The test and benchmark programs (over a hundred, each linking most of the libraries) link with lld
# when the compiler can use it: it needs about a third of the default linker's CPU. What users run
# keeps the default linker. Tests/, Benchmarks/ and Fuzz/ add these options to their programs.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" TESSELLON_LINKS_WITH_LLD)
set(TESSELLON_TEST_LINK_OPTIONS "")
if(TESSELLON_LINKS_WITH_LLD)
  set(TESSELLON_TEST_LINK_OPTIONS "-fuse-ld=lld")
endif()
