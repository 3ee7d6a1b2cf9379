# The desktop's files that list the save-state kinds (the MIME types, the desktop entry, the
# software centre's page, the manual pages) are written into the build from their templates in
# packaging/ and the kinds table, so that a kind added to the table is in each of them. The
# package installs them; the tests read them.

add_executable(make_kind_files ${PROJECT_SOURCE_DIR}/packaging/make_kind_files.cpp)
target_link_libraries(make_kind_files PRIVATE velmora_core)

set(VELMORA_KIND_FILES_DIR ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${VELMORA_KIND_FILES_DIR}/man)
set(kind_files_arguments)
set(kind_files_templates)
set(kind_files)
foreach(file velmora-vazode.xml org.velmora.vazode.desktop org.velmora.vazode.metainfo.xml
             man/vazode.1 man/velmora-vazode.1)
  list(APPEND kind_files_templates ${PROJECT_SOURCE_DIR}/packaging/${file}.in)
  list(APPEND kind_files ${VELMORA_KIND_FILES_DIR}/${file})
  list(APPEND kind_files_arguments ${PROJECT_SOURCE_DIR}/packaging/${file}.in
       ${VELMORA_KIND_FILES_DIR}/${file})
endforeach()
add_custom_command(OUTPUT ${kind_files}
  COMMAND make_kind_files ${kind_files_arguments}
  DEPENDS make_kind_files ${kind_files_templates}
  COMMENT "Writing the kinds into the desktop's files and the manual pages" VERBATIM)
add_custom_target(kind_files ALL DEPENDS ${kind_files})
