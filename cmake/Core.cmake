# The core every face is built on, defined once for the desktop's build and the web's: the bytes
# (savestate/: the byte primitives, the name codec, the emulators' container formats; no Qt) and
# the game (layout/: kinds, the field table, name lists, value rules, the party, the open save
# state), two libraries, each reached through an include root of its own.

set(VELMORA_TOP ${CMAKE_CURRENT_LIST_DIR}/..)

# Each library's headers are reached through an include root of its own, holding only that
# library's folder, so that a target sees the headers of what it links and nothing else: a
# toolkit file that included the save-state core would not build.
function(velmora_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${VELMORA_TOP}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# The headers of a library that the targets linking another one see through that one's headers:
# an include root of their own for it, holding just those.
function(velmora_face_view target folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target}-faces)
  file(REMOVE_RECURSE ${root}/${folder})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${ARGN})
    file(CREATE_LINK ${VELMORA_TOP}/${folder}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  target_include_directories(${target} INTERFACE ${root})
endfunction()

# Every target of a build (the core, the faces, the tests, the benchmark, the page's core) is held
# to more than -Wall -Wextra: no shadowed name, no silent narrowing or change of sign, no C cast.
# The libraries' headers (Qt, GoogleTest, CLI11) are the system's, outside these warnings.
macro(velmora_strict_everywhere)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wshadow> $<$<COMPILE_LANGUAGE:CXX>:-Wconversion>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wsign-conversion>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
endmacro()

# zlib is the target to link for zlib. With FILES the core reads and writes the machine's files
# and keeps their backups; without (the page's core) it has none of that code: it opens what the
# browser hands it, and a call of a file's function would not link.
function(velmora_core zlib)
  if("FILES" IN_LIST ARGN)
    set(files ${VELMORA_TOP}/savestate/WholeFile.cpp ${VELMORA_TOP}/savestate/Folder.cpp
              ${VELMORA_TOP}/savestate/Paths.cpp ${VELMORA_TOP}/savestate/InputFile.cpp)
    set(file_layout ${VELMORA_TOP}/layout/Backups.cpp ${VELMORA_TOP}/layout/BackupNames.cpp
                    ${VELMORA_TOP}/layout/Journal.cpp ${VELMORA_TOP}/layout/FileReads.cpp
                    ${VELMORA_TOP}/layout/InputList.cpp ${VELMORA_TOP}/layout/OpenSaveStateOnFile.cpp
                    ${VELMORA_TOP}/layout/FileStorage.cpp ${VELMORA_TOP}/layout/KindOnFile.cpp)
  endif()
  add_library(velmora_savestate STATIC
    ${VELMORA_TOP}/savestate/BlockReader.cpp
    ${VELMORA_TOP}/savestate/Bytes.cpp
    ${VELMORA_TOP}/savestate/Errors.cpp
    ${VELMORA_TOP}/savestate/Functions.cpp
    ${VELMORA_TOP}/savestate/NameCodec.cpp
    ${VELMORA_TOP}/savestate/LockedFile.cpp
    ${VELMORA_TOP}/savestate/HeldSignals.cpp
    ${VELMORA_TOP}/savestate/RamBlock.cpp
    ${VELMORA_TOP}/savestate/FileImage.cpp
    ${VELMORA_TOP}/savestate/FceuxState.cpp
    ${VELMORA_TOP}/savestate/FceummState.cpp
    ${VELMORA_TOP}/savestate/MednafenState.cpp
    ${VELMORA_TOP}/savestate/NestopiaState.cpp
    ${VELMORA_TOP}/savestate/RetroArchState.cpp
    ${VELMORA_TOP}/savestate/Zlib.cpp
    ${files})
  velmora_include_root(velmora_savestate savestate)
  target_link_libraries(velmora_savestate PRIVATE ${zlib})

  add_library(velmora_layout STATIC
    ${VELMORA_TOP}/layout/SaveStateKind.cpp
    ${VELMORA_TOP}/layout/FieldTable.cpp
    ${VELMORA_TOP}/layout/FieldAccess.cpp
    ${VELMORA_TOP}/layout/Party.cpp
    ${VELMORA_TOP}/layout/OpenSaveState.cpp
    ${VELMORA_TOP}/layout/StateStorage.cpp
    ${VELMORA_TOP}/layout/KindChoice.cpp
    ${VELMORA_TOP}/layout/KindFiles.cpp
    ${VELMORA_TOP}/layout/ValueRules.cpp
    ${VELMORA_TOP}/layout/NearestNames.cpp
    ${VELMORA_TOP}/layout/FieldWords.cpp
    ${VELMORA_TOP}/layout/Failures.cpp
    ${file_layout})
  velmora_include_root(velmora_layout layout)
  # A face reaches the bytes through the game alone: of savestate/ it sees only the headers of
  # the types layout's own headers name, none of the file layer (locks, whole-file writes, the
  # folders, the byte cycles), which it cannot include.
  target_link_libraries(velmora_layout PRIVATE velmora_savestate)
  velmora_face_view(velmora_layout savestate Bytes.h Errors.h FileVersion.h NameCodec.h
                    RamContainer.h FceuxState.h FileImage.h MednafenState.h NestopiaState.h
                    RetroArchState.h)

  add_library(velmora_core INTERFACE)
  target_link_libraries(velmora_core INTERFACE velmora_layout)
endfunction()
