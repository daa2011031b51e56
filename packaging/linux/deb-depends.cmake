# SPDX-FileCopyrightText: 2026 The Orvendel developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Run by cpack once it has written the .deb (CPACK_POST_BUILD_SCRIPTS, CMake
# 3.19 and later): refuses, and removes, a package whose Depends does not
# declare Qt. CPack's DEB generator asks dpkg-shlibdeps for the packages of
# the libraries the executable links, but where dpkg-shlibdeps is missing it
# says so in passing and writes the package without them.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

find_program(ORVENDEL_DPKG_DEB dpkg-deb)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(depends "")
    if(ORVENDEL_DPKG_DEB)
        execute_process(COMMAND ${ORVENDEL_DPKG_DEB} --field ${package} Depends
            OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(NOT depends MATCHES "(^|[ ,|])libqt[0-9]+core")
        file(REMOVE ${package})
        message(FATAL_ERROR "${package} does not declare Qt (Depends: ${depends}): "
            "dpkg-shlibdeps did not name the packages of the libraries the "
            "executable links. The package is removed. Install dpkg-dev and "
            "file (./run does) and run cpack again.")
    endif()
endforeach()
