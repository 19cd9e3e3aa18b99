# morvala_bundle(TARGET BUNDLE <path>.app IDENTIFIER <bundle id> [NAME <display name>])
# Lays a program out as a bundle: the executable in Contents/MacOS, Contents/Info.plist with the
# bundle identifier, and Contents/Entitlements.plist granting the application group (what the
# program's signature would carry).
function(morvala_bundle target)
  cmake_parse_arguments(ARG "" "BUNDLE;IDENTIFIER;NAME" "" ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${ARG_BUNDLE}/Contents/MacOS")
  get_target_property(executable ${target} OUTPUT_NAME)
  if(NOT executable)
    set(executable ${target})
  endif()
  set(MORVALA_BUNDLE_IDENTIFIER ${ARG_IDENTIFIER})
  set(MORVALA_BUNDLE_EXECUTABLE ${executable})
  if(ARG_NAME)
    set(MORVALA_BUNDLE_NAME ${ARG_NAME})
  else()
    set(MORVALA_BUNDLE_NAME ${executable})
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/Resources/Info.plist.in "${ARG_BUNDLE}/Contents/Info.plist" @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/Resources/Entitlements.plist "${ARG_BUNDLE}/Contents/Entitlements.plist" COPYONLY)
endfunction()

# CFBundleVersion of every bundle; CFBundleShortVersionString is the project's version.
set(MORVALA_BUILD_NUMBER "1" CACHE STRING "The build number the bundles carry")

# Where the programs' bundles go: the build tree's applications folder, and the install
# prefix's. The application registry of the Linux workspace looks in both.
set(MORVALA_APPLICATIONS_DIR "${PROJECT_BINARY_DIR}/Applications")
# The preferences program's bundle holds the agent and the kicker side by side.
set(MORVALA_PREFERENCES_BUNDLE "${MORVALA_APPLICATIONS_DIR}/Morvala Preferences.app")
set(MORVALA_LOGIN_ITEMS_DIR "${MORVALA_PREFERENCES_BUNDLE}/Contents/Library/LoginItems")
set(MORVALA_AGENT_BUNDLE "${MORVALA_LOGIN_ITEMS_DIR}/Morvala Bluetooth Service.app")
set(MORVALA_KICKER_BUNDLE "${MORVALA_LOGIN_ITEMS_DIR}/Morvala Kicker.app")
include(GNUInstallDirs)
set(MORVALA_INSTALL_APPLICATIONS_DIR "${CMAKE_INSTALL_FULL_LIBDIR}/morvala")
# The user guide the tray's Help command opens: the README installed with the documentation,
# found from the installed agent's bundle; a program run from the build tree opens the source's.
file(RELATIVE_PATH MORVALA_USER_GUIDE_FROM_BUNDLE
  "${MORVALA_INSTALL_APPLICATIONS_DIR}/Morvala Preferences.app/Contents/Library/LoginItems/Morvala Bluetooth Service.app"
  "${CMAKE_INSTALL_FULL_DATADIR}/doc/morvala/README.md")
# The privileged helper morvala-bluetooth-setup: under the package's libexec folder, outside
# PATH, in the build tree as under the install prefix.
set(MORVALA_BLUETOOTH_SETUP_DIR "${CMAKE_INSTALL_LIBEXECDIR}/morvala")
