# What installs with the editor, and the two Debian packages made of it (cpack -G DEB): vazode,
# the command-line tool with no Qt among its dependencies, and velmora-vazode, the window.

install(TARGETS velmora-vazode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT editor)

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
# The files that list the kinds as cmake/KindFiles.cmake writes them.
set(kind_files_dir ${VELMORA_KIND_FILES_DIR})
install(FILES ${kind_files_dir}/org.velmora.vazode.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT editor)
install(FILES ${kind_files_dir}/org.velmora.vazode.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT editor)
install(FILES ${kind_files_dir}/velmora-vazode.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        COMPONENT editor)
install(FILES ${packaging}/org.velmora.vazode.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT editor)
install(FILES ${packaging}/completion/vazode
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)

# Debian ships manual pages and changelogs compressed, without the time stamp that would make
# builds differ.
find_program(GZIP gzip REQUIRED)
set(compressed_files)
function(velmora_compressed source output destination component)
  add_custom_command(OUTPUT ${output}
    COMMAND ${GZIP} -9nc ${source} > ${output}
    DEPENDS ${source} VERBATIM)
  set(compressed_files ${compressed_files} ${output} PARENT_SCOPE)
  install(FILES ${output} DESTINATION ${destination} COMPONENT ${component})
endfunction()
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/man ${CMAKE_CURRENT_BINARY_DIR}/debian)
velmora_compressed(${kind_files_dir}/man/vazode.1 ${CMAKE_CURRENT_BINARY_DIR}/man/vazode.1.gz
                   ${CMAKE_INSTALL_MANDIR}/man1 cli)
velmora_compressed(${kind_files_dir}/man/velmora-vazode.1
                   ${CMAKE_CURRENT_BINARY_DIR}/man/velmora-vazode.1.gz
                   ${CMAKE_INSTALL_MANDIR}/man1 editor)
foreach(component cli editor)
  if(component STREQUAL cli)
    set(PACKAGE vazode)
  else()
    set(PACKAGE velmora-vazode)
  endif()
  set(VERSION ${PROJECT_VERSION})
  configure_file(${packaging}/debian/changelog.in
                 ${CMAKE_CURRENT_BINARY_DIR}/debian/${PACKAGE}/changelog @ONLY)
  velmora_compressed(${CMAKE_CURRENT_BINARY_DIR}/debian/${PACKAGE}/changelog
                     ${CMAKE_CURRENT_BINARY_DIR}/debian/${PACKAGE}/changelog.gz
                     ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE} ${component})
  install(FILES ${packaging}/debian/copyright DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${PACKAGE}
          COMPONENT ${component})
endforeach()
add_custom_target(compressed_docs ALL DEPENDS ${compressed_files})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli editor)
set(CPACK_PACKAGE_VENDOR "The Velmora Vazode developers")
set(CPACK_PACKAGE_CONTACT "The Velmora Vazode developers <maker@example.com>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.example.com/velmora-vazode/")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_CLI_PACKAGE_NAME vazode)
# Up to 1.0 one package held both programs: this one takes the tool over from it.
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "velmora-vazode (<< 1.1)")
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "velmora-vazode (<< 1.1)")
set(CPACK_DEBIAN_EDITOR_PACKAGE_NAME velmora-vazode)
# The emulators are the kinds table's, in its order; a test holds these lists against it.
set(CPACK_DEBIAN_CLI_DESCRIPTION
    "show and edit emulator save states of a NES role-playing game\n\
Shows the party of a save state of one of: NESten, NESticle, Rocknes,\n\
FCEUX, Mednafen, RetroArch with the Nestopia core, RetroArch with the\n\
FCEUmm core, EmulatorJS with the Nestopia or FCEUmm core, Nestopia.\n\
It stores values given by name, all of them or none, from a terminal\n\
or a script.")
set(CPACK_DEBIAN_EDITOR_DESCRIPTION
    "editor of emulator save states of a NES role-playing game\n\
Opens a save state of one of: NESten, NESticle, Rocknes, FCEUX,\n\
Mednafen, RetroArch with the Nestopia core, RetroArch with the FCEUmm\n\
core, EmulatorJS with the Nestopia or FCEUmm core, Nestopia. It shows\n\
the four party characters and writes what is changed back into the\n\
same file.")
# The libraries the programs link as dpkg-shlibdeps finds them; the font the windows are drawn
# with is no library, so it is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_EDITOR_PACKAGE_DEPENDS "fonts-wine")
set(CPACK_STRIP_FILES ON)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
