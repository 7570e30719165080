# SPDX-License-Identifier: MIT
# vistrel_layer(target ALLOWS folder...): target is the library of the
# folder whose CMakeLists.txt calls this; its sources may include headers of
# the folders named and of no other program folder, and the test-only
# headers (platform/testing.h, shell/testing.h) of none but their own.
# Checked when CMake runs
# and again before every build of the target, so that an include added
# since fails the build.
set(VISTREL_CHECK_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

function(vistrel_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" ALLOWS)
  get_filename_component(name ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  list(JOIN LAYER_ALLOWS "," allowed)
  set(arguments -DFOLDER=${CMAKE_CURRENT_SOURCE_DIR} -DNAME=${name}/ -DALLOWED=${allowed} -DROOT=${PROJECT_SOURCE_DIR})
  execute_process(COMMAND ${CMAKE_COMMAND} ${arguments} -P ${VISTREL_CHECK_INCLUDES}
                  RESULT_VARIABLE failed ERROR_VARIABLE why)
  if(failed)
    message(FATAL_ERROR "${why}")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.includes-checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} ${arguments} -DSTAMP=${stamp} -P ${VISTREL_CHECK_INCLUDES}
    DEPENDS ${sources} ${VISTREL_CHECK_INCLUDES}
    COMMENT "Checking what ${name}/ includes" VERBATIM)
  add_custom_target(${target}_includes DEPENDS ${stamp})
  add_dependencies(${target} ${target}_includes)
endfunction()
