# SPDX-License-Identifier: MIT
# cmake -DFOLDER=<source folder> -DNAME=<its name> -DALLOWED=<a,b,...> [-DSTAMP=<file>] -P check_includes.cmake
#
# Fails when a source or header below FOLDER includes a header of a
# program folder ("shell/shell.h") that is not in ALLOWED: the folders form
# layers, each using only those below it. Writes STAMP when all is well.
cmake_minimum_required(VERSION 3.18)
set(program_folders platform dib bmp gif pcx tga png jpeg shell tools tests fuzz bench)
string(REPLACE "," ";" allowed "${ALLOWED}")
file(GLOB_RECURSE sources ${FOLDER}/*.cpp ${FOLDER}/*.h)
set(wrong "")
foreach(source ${sources})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^/\"]+/")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/.*" "\\1" folder "${line}")
    if(folder IN_LIST program_folders AND NOT folder IN_LIST allowed)
      file(RELATIVE_PATH shown ${FOLDER}/.. ${source})
      string(STRIP "${line}" line)
      string(APPEND wrong "\n  ${shown}: ${line}")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "${NAME} may include only ${ALLOWED}; these reach beyond:${wrong}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
