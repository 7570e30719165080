# SPDX-License-Identifier: MIT
# cmake -DCHECK=<check_includes.cmake> -DWORK=<scratch folder> -P test_check_includes.cmake
#
# The layer check against every spelling of an include: a loader folder that
# reaches the shell or a test-only header fails the check, whatever the
# spelling; its own headers, the layers below it and system headers pass.
cmake_minimum_required(VERSION 3.18)

set(cases
  # where the source lives | include line | expected (pass / fail)
  "gif|#include \"shell/shell.h\"|fail"
  "gif|#include <shell/shell.h>|fail"
  "gif|#include \"../shell/shell.h\"|fail"
  "gif|#include \"./../shell/shell.h\"|fail"
  "gif|  #  include \"../gif/../shell/shell.h\"|fail"
  "gif|#include <gif/../shell/shell.h>|fail"
  "gif|#include \"../../elsewhere/x.h\"|fail"
  "gif/deeper|#include \"../../shell/shell.h\"|fail"
  "gif/deeper|#include \"../gif_internal.h\"|pass"
  "gif|#include \"platform/testing.h\"|fail"
  "gif|#include <platform/testing.h>|fail"
  "gif|#include \"../platform/testing.h\"|fail"
  "shell|#include \"platform/testing.h\"|fail"
  "gif|#include \"dib/load.h\"|pass"
  "gif|#include <dib/load.h>|pass"
  "gif|#include \"../dib/load.h\"|pass"
  "gif|#include \"gif_internal.h\"|pass"
  "gif|#include \"gif/gif_internal.h\"|pass"
  "gif|#include <cstdint>|pass"
  "gif|#include <SDL2/SDL.h>|pass"
  "platform|#include \"platform/testing.h\"|pass"
  "shell|#include \"shell/testing.h\"|pass"
)
set(allowed_gif platform,dib,gif)
set(allowed_shell platform,dib,bmp,gif,pcx,tga,shell)
set(allowed_platform platform)

set(failures "")
set(n 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 place)  # where the source lives; its first part is the layer
  string(REGEX REPLACE "/.*" "" folder "${place}")
  list(GET parts 1 line)
  list(GET parts 2 expected)
  math(EXPR n "${n} + 1")
  set(root ${WORK}/case${n})
  file(REMOVE_RECURSE ${root})
  foreach(header shell/shell.h shell/testing.h dib/load.h gif/gif_internal.h platform/testing.h)
    file(WRITE ${root}/${header} "#pragma once\n")
  endforeach()
  file(WRITE ${root}/${place}/source.cpp "// a source\n${line}\nint x;\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DFOLDER=${root}/${folder} -DNAME=${folder}/
                          -DALLOWED=${allowed_${folder}} -DROOT=${root} -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE why)
  if(result EQUAL 0)
    set(got pass)
  else()
    set(got fail)
  endif()
  if(NOT got STREQUAL expected)
    string(APPEND failures "\n  ${place}/source.cpp: '${line}' should ${expected}, did ${got} ${why}")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "the layer check judged wrongly:${failures}")
endif()
message(STATUS "${n} include spellings judged as expected")
