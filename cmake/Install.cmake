# Installing: the bundles keep their layout under lib/morvala, launchers in bin link into them,
# and the desktop finds the preferences program through its entry, icon and metainfo. Installed
# programs find their resources and each other through their own location.

set(MORVALA_LINUX_RESOURCES "${PROJECT_SOURCE_DIR}/Resources/Linux")
set(MORVALA_DESKTOP_ID com.vostra.mvk.site)

install(DIRECTORY "${MORVALA_PREFERENCES_BUNDLE}" DESTINATION "${CMAKE_INSTALL_LIBDIR}/morvala" USE_SOURCE_PERMISSIONS)

# morvala_install_launcher(NAME <command> BUNDLE <bundle path in the build tree> EXECUTABLE <name>)
# A relative link bin/<command> -> the executable inside the installed bundle.
function(morvala_install_launcher)
  cmake_parse_arguments(ARG "" "NAME;BUNDLE;EXECUTABLE" "" ${ARGN})
  file(RELATIVE_PATH inside "${MORVALA_APPLICATIONS_DIR}" "${ARG_BUNDLE}/Contents/MacOS/${ARG_EXECUTABLE}")
  file(RELATIVE_PATH up "/${CMAKE_INSTALL_BINDIR}" "/${CMAKE_INSTALL_LIBDIR}/morvala")
  install(CODE "
    set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(MAKE_DIRECTORY \"\${bin}\")
    file(CREATE_LINK \"${up}/${inside}\" \"\${bin}/${ARG_NAME}\" SYMBOLIC)
    message(STATUS \"Installing: \${bin}/${ARG_NAME} -> ${up}/${inside}\")")
endfunction()

morvala_install_launcher(NAME morvala-preferences BUNDLE "${MORVALA_PREFERENCES_BUNDLE}" EXECUTABLE "Morvala Preferences")
morvala_install_launcher(NAME morvala-agent BUNDLE "${MORVALA_AGENT_BUNDLE}" EXECUTABLE "Morvala Bluetooth Service")
morvala_install_launcher(NAME morvala-kicker BUNDLE "${MORVALA_KICKER_BUNDLE}" EXECUTABLE "Morvala Kicker")

# The user guide, which the tray's Help command opens, with its pictures.
install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/morvala")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/docs/screenshots" DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/morvala/docs")

install(FILES "${MORVALA_LINUX_RESOURCES}/${MORVALA_DESKTOP_ID}.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${MORVALA_LINUX_RESOURCES}/${MORVALA_DESKTOP_ID}.metainfo.xml" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES "${MORVALA_LINUX_RESOURCES}/${MORVALA_DESKTOP_ID}.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
# The tray picture, by name for desktops that draw tray icons in their own colours.
install(FILES "${PROJECT_SOURCE_DIR}/Resources/Agent/menuBarIcon.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps"
        RENAME com.vostra.mvk.agent.site-symbolic.svg)

# The privileged helper, root-owned outside PATH, and the polkit action through which pkexec runs
# it; the action names the helper's installed path, known only when installing.
set(MORVALA_POLICY_ID com.vostra.mvk.site.bluetooth-setup)
install(TARGETS morvala_bluetooth_setup RUNTIME DESTINATION "${MORVALA_BLUETOOTH_SETUP_DIR}"
  PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(CODE "
  set(MORVALA_BLUETOOTH_SETUP \"\${CMAKE_INSTALL_PREFIX}/${MORVALA_BLUETOOTH_SETUP_DIR}/morvala-bluetooth-setup\")
  configure_file(\"${MORVALA_LINUX_RESOURCES}/${MORVALA_POLICY_ID}.policy.in\" \"${PROJECT_BINARY_DIR}/polkit/${MORVALA_POLICY_ID}.policy\" @ONLY)
  file(INSTALL \"${PROJECT_BINARY_DIR}/polkit/${MORVALA_POLICY_ID}.policy\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/polkit-1/actions\")")

# The icon in the usual bitmap sizes, rendered from the one drawing at build time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(icons)
foreach(size 16 24 32 48 64 128 256)
  set(png "${PROJECT_BINARY_DIR}/icons/${size}x${size}/${MORVALA_DESKTOP_ID}.png")
  add_custom_command(OUTPUT "${png}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/icons/${size}x${size}"
    COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o "${png}" "${MORVALA_LINUX_RESOURCES}/${MORVALA_DESKTOP_ID}.svg"
    DEPENDS "${MORVALA_LINUX_RESOURCES}/${MORVALA_DESKTOP_ID}.svg" VERBATIM)
  list(APPEND icons "${png}")
  install(FILES "${png}" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps")
endforeach()
add_custom_target(morvala_icons ALL DEPENDS ${icons})

# Manual pages and the package's documentation folder, compressed as Debian policy asks (gzip -9n:
# no name or time stamp, so the same sources give the same bytes).
find_program(GZIP gzip REQUIRED)
set(MORVALA_DOC_DIR "${CMAKE_INSTALL_DATADIR}/doc/morvala")
set(compressed)
# morvala_install_compressed(<source> <name inside the build's doc folder> <destination>)
function(morvala_install_compressed source name destination)
  set(gz "${PROJECT_BINARY_DIR}/doc/${name}.gz")
  add_custom_command(OUTPUT "${gz}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${PROJECT_BINARY_DIR}/doc"
    COMMAND ${GZIP} -9nc "${source}" > "${gz}"
    DEPENDS "${source}" VERBATIM)
  install(FILES "${gz}" DESTINATION "${destination}")
  set(compressed ${compressed} "${gz}" PARENT_SCOPE)
endfunction()

foreach(page morvala-agent morvala-preferences morvala-kicker morvala-host)
  configure_file("${MORVALA_LINUX_RESOURCES}/man/${page}.1.in" "${PROJECT_BINARY_DIR}/man/${page}.1" @ONLY)
  morvala_install_compressed("${PROJECT_BINARY_DIR}/man/${page}.1" "${page}.1" "${CMAKE_INSTALL_MANDIR}/man1")
endforeach()

# The changelog's newest entry is the version built.
file(STRINGS "${MORVALA_LINUX_RESOURCES}/deb/changelog" newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^morvala \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "Resources/Linux/deb/changelog begins with '${newest}': its newest entry must be version ${PROJECT_VERSION}")
endif()
morvala_install_compressed("${MORVALA_LINUX_RESOURCES}/deb/changelog" changelog "${MORVALA_DOC_DIR}")
install(FILES "${MORVALA_LINUX_RESOURCES}/deb/copyright" DESTINATION "${MORVALA_DOC_DIR}")
add_custom_target(morvala_docs ALL DEPENDS ${compressed})
