# Man pages made from the programs' own --help at build time, so they say what the programs
# say; the client's subcommands get pages of their own (tilmo-cli-download).
# Not in a cross build: its programs do not run here.
find_program(TILMO_HELP2MAN help2man)
if(NOT TILMO_HELP2MAN OR CMAKE_CROSSCOMPILING)
  message(STATUS "No man pages: help2man is missing or the build is a cross build")
  return()
endif()

set(man_dir ${CMAKE_CURRENT_BINARY_DIR}/man)
set(man_pages)

# PAGE is the page's name, PROGRAM the target that answers, SUMMARY the NAME line; HELP the
# words that ask for the help text.
function(tilmo_man_page page program summary help)
  set(out ${man_dir}/${page}.1)
  set(include ${CMAKE_CURRENT_SOURCE_DIR}/man/${page}.h2m)
  set(version "${page} ${PROJECT_VERSION}")
  # Run through PATH by its bare name, so the synopsis shows the name and not the build path.
  # A subcommand's page takes its name from the version string help2man is given. In a
  # sanitized build a leak report must not fail the build: the tests look for leaks.
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${program}>:/usr/bin:/bin"
            ASAN_OPTIONS=detect_leaks=0
            ${TILMO_HELP2MAN} --no-info --name=${summary} --help-option=${help}
            "--version-string=${version}" --include=${include} --output=${out}
            ${program}
    DEPENDS ${program} ${include}
    VERBATIM)
  set(man_pages ${man_pages} ${out} PARENT_SCOPE)
endfunction()

if(TARGET tilmo)
  tilmo_man_page(tilmo tilmo "the Download dialog: writes an operating-system image into a calculator's flash" --help)
endif()
tilmo_man_page(tilmo-cli tilmo-cli "writes an operating-system image into a calculator's flash" --help)
tilmo_man_page(tilmo-cli-download tilmo-cli "sends an image to one calculator or several" "download --help")
tilmo_man_page(tilmo-cli-list tilmo-cli "lists the connections" "list --help")
if(TARGET tilmo-sim)
  tilmo_man_page(tilmo-sim tilmo-sim "the virtual calculator" --help)
endif()

add_custom_target(tilmo_man_pages ALL DEPENDS ${man_pages})
# The tests find the pages here.
set_target_properties(tilmo_man_pages PROPERTIES TILMO_MAN_DIR ${man_dir})
install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
