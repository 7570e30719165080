# SPDX-License-Identifier: MIT
# cmake -DFOLDER=<source folder> -DNAME=<its name> -DALLOWED=<a,b,...> [-DROOT=<project root>]
#       [-DSTAMP=<file>] -P check_includes.cmake
#
# Fails when a source or header below FOLDER includes a header of a program
# folder that is not in ALLOWED: the folders form layers, each using only
# those below it. Every spelling counts: "shell/shell.h", <shell/shell.h>,
# "../shell/shell.h" and a quoted name found beside the including file are
# all taken to the path they reach from ROOT (FOLDER/.. by default). A quoted
# include that leaves ROOT fails too. The test-only headers may be included
# only inside their own folder. Writes STAMP when all is well.
cmake_minimum_required(VERSION 3.18)
set(program_folders platform dib bmp gif pcx tga shell tools tests fuzz bench png jpeg)
set(test_only_headers platform/testing.h shell/testing.h)
if(NOT ROOT)
  get_filename_component(ROOT ${FOLDER}/.. ABSOLUTE)
endif()
get_filename_component(own_folder ${FOLDER} NAME)
string(REPLACE "," ";" allowed "${ALLOWED}")
file(GLOB_RECURSE sources ${FOLDER}/*.cpp ${FOLDER}/*.h)
set(include_line "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
set(wrong "")
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "${include_line}")
  get_filename_component(source_dir ${source} DIRECTORY)
  foreach(line ${includes})
    string(REGEX MATCH "${include_line}" ignored "${line}")
    set(delimiter "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    # A quoted name is looked for beside the including file first.
    set(base ${ROOT})
    if(delimiter STREQUAL "\"" AND (path MATCHES "^\\.\\.?/" OR EXISTS ${source_dir}/${path}))
      set(base ${source_dir})
    endif()
    get_filename_component(reached ${path} ABSOLUTE BASE_DIR ${base})
    file(RELATIVE_PATH reached ${ROOT} ${reached})
    set(why "")
    if(reached MATCHES "^\\.\\./")
      if(delimiter STREQUAL "\"")
        set(why "reaches outside the project")
      endif()
    elseif(reached MATCHES "^([^/]+)/")
      set(folder ${CMAKE_MATCH_1})
      if(folder IN_LIST program_folders AND NOT folder IN_LIST allowed)
        set(why "${folder}/ is not below ${own_folder}/")
      elseif(reached IN_LIST test_only_headers AND NOT folder STREQUAL own_folder)
        set(why "${reached} is for tests only")
      endif()
    endif()
    if(why)
      file(RELATIVE_PATH shown ${ROOT} ${source})
      string(STRIP "${line}" line)
      string(APPEND wrong "\n  ${shown}: ${line} (${why})")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "${NAME} may include only ${ALLOWED}; these reach beyond:${wrong}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
