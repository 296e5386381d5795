# SPDX-License-Identifier: GPL-2.0-or-later
# The dialog's desktop entry and its icon in the hicolor theme: the drawing itself, and PNGs
# drawn from it for desktops that want fixed sizes (where rsvg-convert is installed).
install(FILES tilmo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT dialog)
install(FILES tilmo.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT dialog)

find_program(TILMO_RSVG_CONVERT rsvg-convert)
if(TILMO_RSVG_CONVERT)
  set(icons)
  foreach(size 16 32 48 64 128 256)
    set(icon ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}/tilmo.png)
    add_custom_command(
      OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${TILMO_RSVG_CONVERT} -w ${size} -h ${size} -o ${icon}
              ${CMAKE_CURRENT_SOURCE_DIR}/tilmo.svg
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tilmo.svg
      VERBATIM)
    list(APPEND icons ${icon})
    install(FILES ${icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT dialog)
  endforeach()
  add_custom_target(tilmo_icons ALL DEPENDS ${icons})
endif()
