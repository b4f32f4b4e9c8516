# Runs in cpack after the install rules have filled the staging folder and before it is packed:
# does to the staged files what Debian's packaging tools would (dh_strip, dh_compress,
# dh_installchangelogs, dh_lintian) and writes the copyright file Debian wants.
cmake_minimum_required(VERSION 3.22)

set(stage "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
if(CPACK_SET_DESTDIR)
  string(APPEND stage "${CPACK_PACKAGING_INSTALL_PREFIX}")
endif()
if(NOT EXISTS "${stage}/bin/kelvaro")
  message(FATAL_ERROR "No program in the staged files under ${stage}")
endif()
set(doc "${stage}/share/doc/${CPACK_DEBIAN_PACKAGE_NAME}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}: ${status}")
  endif()
endfunction()

# Debug symbols and the compiler's notes have no use on a user's machine.
run("${CPACK_KELVARO_STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded
    "${stage}/bin/kelvaro")

# -n: no name or time stamp in the archive, so the same input packs to the same bytes.
run(gzip -9nf "${stage}/share/man/man1/kelvaro.1")

# The licence becomes Debian's machine-readable copyright file, its text unchanged.
file(READ "${CPACK_KELVARO_SOURCE_DIR}/LICENSE" licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence}")
set(COPYRIGHT "${CMAKE_MATCH_1}")
string(REGEX REPLACE "\n+$" "" licence "${licence}")
string(REGEX REPLACE "^MIT License\n\n" "" licence "${licence}")
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " licence "${licence}")
set(LICENSE " ${licence}")
set(MAINTAINER "${CPACK_PACKAGE_CONTACT}")
configure_file("${CMAKE_CURRENT_LIST_DIR}/copyright.in" "${doc}/copyright" @ONLY)
file(REMOVE "${doc}/LICENSE")

set(VERSION "${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(UPSTREAM_VERSION "${CPACK_PACKAGE_VERSION}")
execute_process(COMMAND date -u -R -d "${CPACK_KELVARO_RELEASE_DATE} 12:00"
                OUTPUT_VARIABLE DATE OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Cannot read the release date ${CPACK_KELVARO_RELEASE_DATE}")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/changelog.in" "${doc}/changelog.Debian" @ONLY)
run(gzip -9nf "${doc}/changelog.Debian")

# (file(INSTALL) would put it below DESTDIR a second time.)
configure_file("${CMAKE_CURRENT_LIST_DIR}/lintian-overrides"
               "${stage}/share/lintian/overrides/${CPACK_DEBIAN_PACKAGE_NAME}" COPYONLY)
