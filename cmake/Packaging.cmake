# What installs with the editor, and the Debian package made of it (cpack -G DEB).

install(TARGETS velmora-vazode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
install(FILES ${packaging}/org.velmora.vazode.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${packaging}/org.velmora.vazode.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${packaging}/velmora-vazode.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${packaging}/org.velmora.vazode.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Debian ships manual pages compressed, without the time stamp that would make builds differ.
find_program(GZIP gzip REQUIRED)
set(manuals)
foreach(page vazode.1 velmora-vazode.1)
  set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND ${GZIP} -9nc ${packaging}/man/${page} > ${compressed}
    DEPENDS ${packaging}/man/${page} VERBATIM)
  list(APPEND manuals ${compressed})
endforeach()
add_custom_target(manuals ALL DEPENDS ${manuals})
install(FILES ${manuals} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora-vazode)
set(CPACK_PACKAGE_VENDOR "The Velmora Vazode developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor of emulator save states of a NES role-playing game")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens a save state of NESten, NESticle, Rocknes, FCEUX, Mednafen, RetroArch with its\n\
Nestopia core or Nestopia, shows the four party characters and writes what is changed back\n\
into the same file. The vazode command does the same from a terminal or a script.")
set(CPACK_PACKAGE_CONTACT "The Velmora Vazode developers <maker@example.com>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/velmora-vazode/")
# The libraries the programs link (Qt, libjpeg, zlib, the C++ runtime) as dpkg-shlibdeps finds
# them; the font the windows are drawn with is no library, so it is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
set(CPACK_STRIP_FILES ON)
include(CPack)
