# Installation (programs, desktop entry, icon, metainfo, man pages) and the
# Debian package made by "cpack -G DEB".
include(GNUInstallDirs)

set(VELMO_LICENSE "GPL-3.0-or-later" CACHE STRING "SPDX licence of Velmo")
# Whoever builds the package for others names themselves here.
set(VELMO_MAINTAINER "The Velmo developers <velmo@example.org>" CACHE STRING "Maintainer of the Debian package")
set(VELMO_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(VELMO_GENERATED ${PROJECT_BINARY_DIR}/data)

configure_file(${VELMO_DATA_DIR}/org.velmo.Velmo.metainfo.xml.in
               ${VELMO_GENERATED}/org.velmo.Velmo.metainfo.xml @ONLY)

# Debian wants man pages and the changelog gzipped without a time stamp.
set(VELMO_GZIPPED)
foreach(page velmo velmo-cli velmo-simmodem)
  configure_file(${VELMO_DATA_DIR}/man/${page}.1.in ${VELMO_GENERATED}/${page}.1 @ONLY)
  list(APPEND VELMO_GZIPPED ${VELMO_GENERATED}/${page}.1.gz)
endforeach()
configure_file(${VELMO_DATA_DIR}/changelog.in ${VELMO_GENERATED}/changelog @ONLY)
list(APPEND VELMO_GZIPPED ${VELMO_GENERATED}/changelog.gz)
foreach(gz ${VELMO_GZIPPED})
  string(REGEX REPLACE "\\.gz$" "" plain ${gz})
  add_custom_command(OUTPUT ${gz} COMMAND gzip -9nkf ${plain} DEPENDS ${plain} VERBATIM)
endforeach()
add_custom_target(velmo_data ALL DEPENDS ${VELMO_GZIPPED})

install(TARGETS velmo velmo-cli velmo-simmodem RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${VELMO_DATA_DIR}/org.velmo.Velmo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELMO_DATA_DIR}/velmo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${VELMO_GENERATED}/org.velmo.Velmo.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${VELMO_GENERATED}/velmo.1.gz ${VELMO_GENERATED}/velmo-cli.1.gz ${VELMO_GENERATED}/velmo-simmodem.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VELMO_DATA_DIR}/copyright ${VELMO_GENERATED}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velmo)

# The manual's screenshots are made by the window tests (in build/tests);
# they go into the installation when the tests have run, and the manual reads
# well without them.
# The list is read from the manual's pages, so a new picture cannot be missed.
set(VELMO_SCREENSHOTS)
file(GLOB VELMO_MANUAL_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/ui/manual/*.html)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELMO_MANUAL_PAGES})
foreach(page ${VELMO_MANUAL_PAGES})
  file(READ ${page} text)
  string(REGEX MATCHALL "shot:[A-Za-z0-9_]+\\.png" shots "${text}")
  foreach(shot ${shots})
    string(REPLACE "shot:" "" shot "${shot}")
    list(APPEND VELMO_SCREENSHOTS ${PROJECT_BINARY_DIR}/tests/${shot})
  endforeach()
endforeach()
list(APPEND VELMO_SCREENSHOTS ${PROJECT_BINARY_DIR}/tests/help_window.png)
list(REMOVE_DUPLICATES VELMO_SCREENSHOTS)
install(FILES ${VELMO_SCREENSHOTS} OPTIONAL DESTINATION ${CMAKE_INSTALL_DATADIR}/velmo/screenshots)

set(CPACK_PACKAGE_NAME velmo)
set(CPACK_PACKAGE_VENDOR "The Velmo developers")
set(CPACK_PACKAGE_CONTACT "${VELMO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "send SMS in bulk through GSM phones and modems")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Velmo sends text messages to lists of recipients through GSM phones and\n"
    "modems on serial ports. Lists come from typing, pasting, text files and\n"
    "workbooks; messages can be personalised per row. It keeps templates,\n"
    "exclusion lists and sent items, and comes with a command line and a\n"
    "simulated modem for trying it without hardware.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt finds its window-system plugins at run time; dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://velmo.invalid/")
include(CPack)
