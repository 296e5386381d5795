# SPDX-License-Identifier: GPL-2.0-or-later
# The written man pages, dated and versioned from the release and compressed as Debian wants
# them; each subcommand of the client is a link to the client's page, so that
# `man tilmo-cli-download` finds the options of every subcommand in one place.
set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(man_pages)

# tilmo_man_page(PAGE COMPONENT): PAGE.1 made from man/PAGE.1.in, installed with COMPONENT.
function(tilmo_man_page page component)
  set(text ${man_dir}/${page}.1)
  configure_file(man/${page}.1.in ${text} @ONLY)
  # -n: no name or time stamp in the header, so that the same page compresses alike.
  add_custom_command(
    OUTPUT ${text}.gz
    COMMAND ${TILMO_GZIP} -9nkf ${text}
    DEPENDS ${text}
    VERBATIM)
  install(FILES ${text}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  set(man_pages ${man_pages} ${text}.gz PARENT_SCOPE)
endfunction()

tilmo_man_page(tilmo-cli cli)
foreach(subcommand download list read verify)
  file(CREATE_LINK tilmo-cli.1.gz ${man_dir}/tilmo-cli-${subcommand}.1.gz SYMBOLIC)
  install(FILES ${man_dir}/tilmo-cli-${subcommand}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT cli)
endforeach()
if(TARGET tilmo)
  tilmo_man_page(tilmo dialog)
endif()
if(TARGET tilmo-sim)
  tilmo_man_page(tilmo-sim sim)
endif()

add_custom_target(tilmo_man_pages ALL DEPENDS ${man_pages})
# The tests find the pages here.
set_target_properties(tilmo_man_pages PROPERTIES TILMO_MAN_DIR ${man_dir})
