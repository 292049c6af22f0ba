# Linux desktop integration and packaging: `cmake --install` puts the binary,
# the desktop entry, the hicolor icons and the AppStream metainfo in place;
# `cpack -G DEB` wraps the same files in a Debian package. The texts come from
# the identity (cmake/Identity.cmake); the sources are in host/linux.
include(GNUInstallDirs)

set(VEILORA_RELEASE_DATE "2026-12-31")
set(VEILORA_CHANGELOG_DATE "Thu, 31 Dec 2026 12:00:00 +0000")  # the same day, as Debian's changelog writes it
set(VEILORA_MAINTAINER "Veilora maintainers <veilora@ostrel.com>" CACHE STRING "The package's maintainer: name <address>")
# The package's long description, wrapped for Debian's control file.
set(VEILORA_LONG_DESCRIPTION
    "Veilora covers a work page with a semi-transparent mask that only a six-digit\n"
    "PIN, typed on an on-screen keypad, takes away. While locked its window is\n"
    "full screen, on top and on every desktop. Wrong PINs are throttled, and a\n"
    "restart comes back locked. A tray icon and the hotkey Ctrl+Alt+L bring the\n"
    "window back or lock it.\n"
    "\n"
    "The interface is in Chinese. The factory PIN is ${DEFAULT_PIN}: change it at once.\n"
    "It is a visual guard with an input barrier, not an operating-system lock,\n"
    "and nothing leaves the machine.")
# The one-line summary is the description without the leading product name.
string(REGEX REPLACE "^${VEILORA_PRODUCT_NAME} - " "" VEILORA_SUMMARY "${VEILORA_DESCRIPTION}")
string(SUBSTRING "${VEILORA_SUMMARY}" 0 1 _first)
string(TOUPPER "${_first}" _first)
string(SUBSTRING "${VEILORA_SUMMARY}" 1 -1 _rest)
set(VEILORA_SUMMARY "${_first}${_rest}")

set(VEILORA_LINUX_DIR "${CMAKE_BINARY_DIR}/linux")
set(VEILORA_DESKTOP_FILE "${VEILORA_LINUX_DIR}/${VEILORA_IDENTIFIER}.desktop")
set(VEILORA_METAINFO_FILE "${VEILORA_LINUX_DIR}/${VEILORA_IDENTIFIER}.metainfo.xml")
configure_file("${PROJECT_SOURCE_DIR}/host/linux/desktop.in" "${VEILORA_DESKTOP_FILE}" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/host/linux/metainfo.xml.in" "${VEILORA_METAINFO_FILE}" @ONLY)
# Debian's documents of the package: the copyright file and the changelog,
# compressed without a name or a time stamp so that the build repeats.
set(VEILORA_COPYRIGHT_FILE "${VEILORA_LINUX_DIR}/copyright")
configure_file("${PROJECT_SOURCE_DIR}/host/linux/copyright.in" "${VEILORA_COPYRIGHT_FILE}" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/host/linux/changelog.in" "${VEILORA_LINUX_DIR}/changelog" @ONLY)
set(VEILORA_CHANGELOG_GZ "${VEILORA_LINUX_DIR}/changelog.gz")
add_custom_command(OUTPUT "${VEILORA_CHANGELOG_GZ}"
                   COMMAND gzip -9n -c "${VEILORA_LINUX_DIR}/changelog" > "${VEILORA_CHANGELOG_GZ}"
                   DEPENDS "${VEILORA_LINUX_DIR}/changelog" VERBATIM)
add_custom_target(veilora_changelog ALL DEPENDS "${VEILORA_CHANGELOG_GZ}")

# The icon files packaging names: icons/32x32.png and icons/128x128.png come
# from cmake/Icons.cmake; icons/icon.ico holds every size as a PNG entry.
set(VEILORA_ICON_DIR "${CMAKE_BINARY_DIR}/icons")
set(VEILORA_ICON_ICO "${VEILORA_ICON_DIR}/icon.ico")
veilora_add_icon_ico("${VEILORA_ICON_ICO}" "${VEILORA_ICON_DIR}/ico")
add_custom_target(veilora_icon_ico ALL DEPENDS "${VEILORA_ICON_ICO}")

# ------------------------------------------------------------------ install
install(TARGETS veilora RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# The interface module, where the executable looks for it: ../lib/veilora.
install(TARGETS veilora-ui LIBRARY DESTINATION "lib/veilora")
# The web process extension, in the folder the interface module names.
install(TARGETS veilora-web LIBRARY DESTINATION "lib/veilora/web-extensions")
install(FILES "${VEILORA_DESKTOP_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${VEILORA_METAINFO_FILE}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${VEILORA_COPYRIGHT_FILE}" "${VEILORA_CHANGELOG_GZ}"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${VEILORA_PACKAGE_NAME}")
foreach(size IN LISTS VEILORA_ICON_SIZES)
  install(FILES "${VEILORA_ICON_DIR}/${size}x${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
          RENAME "${VEILORA_IDENTIFIER}.png")
endforeach()

# ------------------------------------------------------------------ package
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "${VEILORA_PACKAGE_NAME}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "${VEILORA_COMPANY}")
set(CPACK_PACKAGE_CONTACT "${VEILORA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VEILORA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VEILORA_SUMMARY}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION ${VEILORA_LONG_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# ------------------------------------------------------------------ checks
if(VEILORA_TESTS)
  find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
  find_program(APPSTREAMCLI appstreamcli)
  if(DESKTOP_FILE_VALIDATE)
    add_test(NAME packaging.desktop_entry COMMAND ${DESKTOP_FILE_VALIDATE} "${VEILORA_DESKTOP_FILE}")
  endif()
  if(APPSTREAMCLI)
    add_test(NAME packaging.metainfo COMMAND ${APPSTREAMCLI} validate --no-net --pedantic "${VEILORA_METAINFO_FILE}")
  endif()
  # A staged install holds exactly the files a desktop needs.
  add_test(NAME packaging.install
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DIDENTIFIER=${VEILORA_IDENTIFIER}
                   -DBINARY=${VEILORA_PACKAGE_NAME} "-DSIZES=${VEILORA_ICON_SIZES}"
                   -DICOTOOL=${ICOTOOL} -P "${PROJECT_SOURCE_DIR}/cmake/check_install.cmake")
  # The .deb: lintian finds no error in it, and the program it installs keeps
  # its data in the user's folder, not beside itself in /usr/bin.
  find_program(LINTIAN lintian)
  if(LINTIAN)
    add_test(NAME packaging.deb
             COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DLINTIAN=${LINTIAN}
                     -DBINARY=${VEILORA_PACKAGE_NAME} -P "${PROJECT_SOURCE_DIR}/cmake/check_deb.cmake")
  endif()
endif()
