# Where `cmake --install` puts the program and its files, and the Debian package that
# `cpack -G DEB` makes from them.

install(TARGETS mivex RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS mivex_face LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/mivex)
# The user's guide, with the pictures of the windows that it shows beside it.
file(GLOB mivex_guide_pictures CONFIGURE_DEPENDS docs/*.png)
install(FILES docs/MIVEXWIN.HLP ${mivex_guide_pictures} DESTINATION ${CMAKE_INSTALL_DATADIR}/mivex)

set(mivex_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
foreach(size 16 22 24 48 64 128)
  install(FILES dist/icons/${size}x${size}/mivex.png DESTINATION ${mivex_icons}/${size}x${size}/apps)
endforeach()
install(FILES faces/qt/mivex_icon_32.png DESTINATION ${mivex_icons}/32x32/apps RENAME mivex.png)
install(FILES faces/qt/mivex_icon.png DESTINATION ${mivex_icons}/256x256/apps RENAME mivex.png)

install(FILES dist/org.example.mivex.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES dist/org.example.mivex.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The manual page and the Debian changelog are installed compressed, as Debian's policy
# asks: gzip -9n, without a name or a time stamp, so that a rebuild gives the same bytes.
find_program(MIVEX_GZIP gzip REQUIRED)
configure_file(dist/changelog.in ${CMAKE_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/mivex.1.gz
  COMMAND ${MIVEX_GZIP} -9nc ${CMAKE_CURRENT_SOURCE_DIR}/dist/mivex.1 > ${CMAKE_BINARY_DIR}/mivex.1.gz
  DEPENDS dist/mivex.1 VERBATIM)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${MIVEX_GZIP} -9nc ${CMAKE_BINARY_DIR}/changelog > ${CMAKE_BINARY_DIR}/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/changelog VERBATIM)
add_custom_target(mivex_compressed_documents ALL
  DEPENDS ${CMAKE_BINARY_DIR}/mivex.1.gz ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/mivex.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES dist/mivex.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME mivex)
install(FILES README.md LICENSE dist/copyright ${CMAKE_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mivex)
set(CPACK_PACKAGE_VENDOR "The mivex developers")
set(CPACK_PACKAGE_CONTACT "The mivex developers <mivex@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://example.org/mivex)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy, move and synchronise files between directories")
# Lines of at most 79 characters: the package's description is read on 80-column terminals.
set(CPACK_PACKAGE_DESCRIPTION
  "mivex copies, moves and synchronises the files of a source directory to a
destination directory, optionally through the whole tree, from one main
window or unattended through named scripts in its own small command
language. Every action can be logged. A copy replaces the old file only
when it is complete.
mivex is free software under the GNU General Public License, version 3 or
later.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
