# The Linux client as a Debian package (cpack -G DEB in a build tree; scripts/release.sh makes it):
# the program, its desktop entry and its icons, with the shared libraries it links found by
# dpkg-shlibdeps for the dependency list.
include(GNUInstallDirs)
install(TARGETS orvalia-desktop RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES "${CMAKE_CURRENT_LIST_DIR}/com.orvalia.desktop.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(icon IN ITEMS "32x32:32x32.png" "128x128:128x128.png" "256x256:128x128@2x.png")
  string(REPLACE ":" ";" icon "${icon}")
  list(GET icon 0 size)
  list(GET icon 1 file)
  install(FILES "${PROJECT_SOURCE_DIR}/icons/${file}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}/apps
          RENAME com.orvalia.desktop.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvalia-desktop)
set(CPACK_PACKAGE_VERSION "${ORVALIA_VERSION}")
set(CPACK_PACKAGE_VENDOR Orvalia)
set(CPACK_PACKAGE_CONTACT "Orvalia <desktop@orvalia.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Orvalia Zezuzir: cliente desktop de Orvalia con Kovra")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked: the TLS backend of the web engine's network stack.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "glib-networking, ca-certificates")
include(CPack)
