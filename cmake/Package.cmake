# A Debian package of the installed tree (`./dev package`). Its dependencies come from the shared
# libraries the programs link.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvala)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Use this computer's keyboard as a Bluetooth keyboard")
# Lines of the long description stay within 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "Morvala makes this computer's own keyboard a Bluetooth keyboard for phones,
tablets, TV boxes and other computers, and types the clipboard's text on them
key by key.")
set(CPACK_PACKAGE_CONTACT "Morvala developers <developers@morvala.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vostra.example/morvala")
# The programs go out stripped, without debug symbols: CPack's own stripping reaches only the
# targets it installs, not the executables inside the bundles, and its debug-symbol package lists
# its files under their build paths.
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/StripPackage.cmake")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# setcap for the agent's capabilities; the tray and windows need Qt's X11 platform plugin; pkexec
# runs the Bluetooth set-up helper.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcap2-bin, qt6-qpa-plugins, libqt6svg6, pkexec")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bluez")

set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/Resources/Linux/deb/postinst"
  "${PROJECT_SOURCE_DIR}/Resources/Linux/deb/prerm" "${PROJECT_SOURCE_DIR}/Resources/Linux/deb/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
