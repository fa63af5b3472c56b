# SPDX-License-Identifier: MIT
# libFuzzer targets for the readers. Only clang has libFuzzer; the whole build is instrumented so
# the fuzzers see coverage inside the libraries. Configure a separate build with clang for it:
#   CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DTESSELLON_FUZZ=ON -DTESSELLON_PURE_ONLY=ON -DTESSELLON_WERROR=ON
# The tool server's target (fuzz_toolserver) needs the whole build, so leave out the last option for it:
#   cmake --build build/fuzz --target fuzz_toolserver
option(TESSELLON_FUZZ "Build the libFuzzer targets under Fuzz/ (needs clang)" OFF)
if(TESSELLON_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(WARNING "TESSELLON_FUZZ needs clang for libFuzzer; the fuzz targets are left out")
    set(TESSELLON_FUZZ OFF CACHE BOOL "" FORCE)
  else()
    # Undefined behaviour a fuzzer meets ends its run as a finding, not a line in its log.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()
