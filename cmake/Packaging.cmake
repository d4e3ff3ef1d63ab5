# Installation and the Debian package: the program, its menu launcher, the desktop
# entry and the icon theme set. `cmake --install` and `cpack` install the same files.

include(GNUInstallDirs)

option(PICTREL_SELF_UPDATE
  "The program replaces its own file with a verified newer version (OFF for distribution packages)" ON)
# The start-up wiring hands the switch to the update check.
if(NOT PICTREL_SELF_UPDATE)
  target_compile_definitions(pictrel_shell PRIVATE PICTREL_SELF_UPDATE=0)
endif()

install(TARGETS qorvix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/resources/desktop/qorvix-launcher DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/resources/desktop/qorvix.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/resources/icons/hicolor
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvane-pictrel)
set(CPACK_PACKAGE_VENDOR Morvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Morvane <pictrel@morvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "files image-theft complaints in bulk on a marketplace")
set(CPACK_PACKAGE_DESCRIPTION "Morvane Pictrel (qorvix) files complaints against shops that copied a
seller's product pictures on a marketplace: one complaint per link, with the proof
images uploaded and the result logged. Its interface is Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the linked libraries: a font with Chinese glyphs, Qt's own Chinese texts, its
# WebP reader (qorvix match reads WebP pictures) and its SQLite driver (the case book).
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n, qt6-image-formats-plugins, libqt6sql6-sqlite")
include(CPack)
