# SPDX-License-Identifier: MIT
# For the scripts that generate headers: writes the text only when it differs from what the file
# holds, so an unchanged header recompiles nothing.
function(write_if_changed path text)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${path}" "${text}")
  endif()
endfunction()
