# SPDX-License-Identifier: MIT
# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files of the Debian
# package, before it is made: what Debian asks of a package beyond what
# `cmake --install` puts in place.
#   - doc/vistrel/copyright, machine-readable, with the licence from LICENSE;
#   - doc/vistrel/changelog.Debian.gz, one entry for this version;
#   - the manual pages gzipped, as man(1) and the policy expect them;
#   - the programs without the compiler's .comment and .note sections,
#     which strip alone leaves.
# Gzip without a name or a time stamp (-n), so that the same sources give
# the same package; the changelog's date is SOURCE_DATE_EPOCH when set.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${root}/${CPACK_VISTREL_BINDIR}")
  message(FATAL_ERROR "deb_files.cmake: no staged programs under ${root}")
endif()
set(doc "${root}/${CPACK_VISTREL_DOCDIR}")
file(MAKE_DIRECTORY "${doc}")

# LICENSE is the MIT text under a title and a copyright line; the
# copyright file takes the holder from that line and the rest as the text.
file(STRINGS "${CPACK_VISTREL_SOURCE_DIR}/LICENSE" lines)
set(holder "")
set(text "")
set(started FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^Copyright \\(c\\) (.*)$")
    set(holder "${CMAKE_MATCH_1}")
  elseif(holder AND (started OR NOT line STREQUAL ""))
    set(started TRUE)
    if(line STREQUAL "")
      string(APPEND text " .\n")
    else()
      string(APPEND text " ${line}\n")
    endif()
  endif()
endforeach()
if(NOT holder OR NOT text)
  message(FATAL_ERROR "deb_files.cmake: LICENSE has no 'Copyright (c) ...' line followed by the licence")
endif()
file(WRITE "${doc}/copyright"
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: Vistrel\n"
  "Upstream-Contact: ${CPACK_VISTREL_UPSTREAM_CONTACT}\n"
  "\n"
  "Files: *\n"
  "Copyright: ${holder}\n"
  "License: MIT\n"
  "\n"
  "License: MIT\n"
  "${text}")

string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(version "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
file(WRITE "${doc}/changelog.Debian"
  "${CPACK_PACKAGE_NAME} (${version}) unstable; urgency=medium\n"
  "\n"
  "  * Vistrel ${CPACK_PACKAGE_VERSION}, packaged from its own build (make package).\n"
  "\n"
  " -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  ${date}\n")

file(GLOB pages "${root}/${CPACK_VISTREL_MANDIR}/man*/*.[1-9]")
foreach(file IN LISTS pages ITEMS "${doc}/changelog.Debian")
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "deb_files.cmake: gzip ${file}: ${result}")
  endif()
endforeach()

file(GLOB_RECURSE modules "${root}/lib/*/vistrel-sdl.so" "${root}/lib/vistrel/vistrel-sdl.so")
file(GLOB programs "${root}/${CPACK_VISTREL_BINDIR}/*")
list(APPEND programs ${modules})
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_VISTREL_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "deb_files.cmake: ${CPACK_VISTREL_STRIP} ${program}: ${result}")
  endif()
endforeach()

# The package is made by the project itself, not uploaded to Debian: its
# first changelog entry has no request-for-packaging bug to close.
file(WRITE "${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
  "# Made by the project's own build, not uploaded to Debian: no ITP bug to close.\n"
  "${CPACK_PACKAGE_NAME}: initial-upload-closes-no-bugs\n")
