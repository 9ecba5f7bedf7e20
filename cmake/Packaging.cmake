# `make package` (the `package` target): one Debian package with the updater, libostrelhid with its
# header, CMake package and pkg-config file, the udev rule, the desktop entry, the AppStream
# metainfo, the icon and the licence. Included at the end of the top-level CMakeLists.txt, after
# every install rule.
set(OSTREL_PACKAGE_MAINTAINER "Ostrel developers <ostrel@users.noreply.github.com>" CACHE STRING
    "The Maintainer field of the Debian package")

# The licence, where Debian looks for it.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright
        COMPONENT desktop)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ostrel)
set(CPACK_PACKAGE_VENDOR "Ostrel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Firmware updater for Ostrel gaming mice")
set(CPACK_PACKAGE_DESCRIPTION
    "Finds an Ostrel controller on the USB HID bus, writes the firmware that the program carries\n\
and confirms every sector. The engineering mode (ostrel --engineering) adds the EEPROM and\n\
report tools. Includes libostrelhid, the HID device table, with its header, CMake package and\n\
pkg-config file, and the udev rule that gives the desktop user access to the controllers.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "${OSTREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${OSTREL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages, found by dpkg-shlibdeps, and the CJK font: every message box
# of the program is Chinese.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# A shlibs file for libostrelhid.so.1 and the ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
include(CPack)
