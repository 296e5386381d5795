# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows zip beside the programs: the README, Tilmo's licence and the licences of the
# runtime the programs link statically (the MinGW-w64 runtime with winpthreads, and GCC's
# libgcc and libstdc++), taken from the cross toolchain's own Debian packages; all with CR LF
# line ends, for any Windows editor. And each program's version resource and icon.
set(windows_dir ${CMAKE_CURRENT_BINARY_DIR}/windows)

# tilmo_windows_text(SOURCE NAME): SOURCE as NAME in the build's folder, lines ended by CR LF.
function(tilmo_windows_text source name)
  file(READ ${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${windows_dir}/${name} "${text}")
endfunction()

configure_file(windows/README.txt ${windows_dir}/README.txt.in @ONLY)
tilmo_windows_text(${windows_dir}/README.txt.in README.txt)
tilmo_windows_text(${PROJECT_SOURCE_DIR}/LICENSE LICENSE.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${windows_dir}/README.txt ${windows_dir}/LICENSE.txt DESTINATION . COMPONENT cli)

# The Debian packages whose copyright file holds each runtime's licence, in order of choice.
set(mingw-w64-runtime_packages mingw-w64-x86-64-dev mingw-w64-common)
set(gcc-runtime-libraries_packages
    gcc-mingw-w64-x86-64-posix-runtime g++-mingw-w64-x86-64-posix gcc-mingw-w64-base)
foreach(licence mingw-w64-runtime gcc-runtime-libraries)
  set(packages ${${licence}_packages})
  set(found)
  foreach(package IN LISTS packages)
    if(NOT found AND EXISTS /usr/share/doc/${package}/copyright)
      set(found /usr/share/doc/${package}/copyright)
    endif()
  endforeach()
  if(found)
    tilmo_windows_text(${found} licences/${licence}.txt)
    install(FILES ${windows_dir}/licences/${licence}.txt DESTINATION licences COMPONENT cli)
  else()
    message(WARNING "The zip lacks licences/${licence}.txt: no copyright file of ${packages} "
                    "under /usr/share/doc")
  endif()
endforeach()

# The version resource and the icon, compiled into each program.
enable_language(RC)
set(TILMO_ICON ${CMAKE_CURRENT_SOURCE_DIR}/windows/tilmo.ico)
string(SUBSTRING ${TILMO_RELEASE_DATE} 0 4 TILMO_COPYRIGHT_YEARS)
foreach(program tilmo tilmo-cli)
  if(NOT TARGET ${program})
    continue()
  endif()
  set(TILMO_PROGRAM ${program})
  if(program STREQUAL "tilmo")
    set(TILMO_PROGRAM_DESCRIPTION "Tilmo Download dialog")
  else()
    set(TILMO_PROGRAM_DESCRIPTION "Tilmo command-line client")
  endif()
  configure_file(windows/version.rc.in ${windows_dir}/${program}_version.rc @ONLY)
  target_sources(${program} PRIVATE ${windows_dir}/${program}_version.rc)
  set_property(SOURCE ${windows_dir}/${program}_version.rc TARGET_DIRECTORY ${program}
               APPEND PROPERTY OBJECT_DEPENDS ${TILMO_ICON})
endforeach()
