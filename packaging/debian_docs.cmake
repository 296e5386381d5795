# SPDX-License-Identifier: GPL-2.0-or-later
# What Debian wants in /usr/share/doc/PACKAGE of each package: the copyright (machine-readable,
# GPL-2.0-or-later), the Debian changelog and the project's own changelog, both compressed;
# and lintian's overrides for what does not apply to packages made outside Debian.
set(doc_dir ${CMAKE_CURRENT_BINARY_DIR}/doc)

execute_process(COMMAND date -u -R -d ${TILMO_RELEASE_DATE}
                OUTPUT_VARIABLE TILMO_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
set(TILMO_DEBIAN_VERSION ${TILMO_VERSION}-${TILMO_DEBIAN_REVISION})
configure_file(debian/changelog.in ${doc_dir}/changelog.Debian @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/CHANGELOG.md ${doc_dir}/changelog COPYONLY)

set(compressed)
foreach(file changelog.Debian changelog)
  add_custom_command(
    OUTPUT ${doc_dir}/${file}.gz
    COMMAND ${TILMO_GZIP} -9nkf ${doc_dir}/${file}
    DEPENDS ${doc_dir}/${file}
    VERBATIM)
  list(APPEND compressed ${doc_dir}/${file}.gz)
endforeach()
add_custom_target(tilmo_debian_docs ALL DEPENDS ${compressed})

# tilmo_debian_docs(COMPONENT PACKAGE): the documents, in PACKAGE's folder, and its overrides.
function(tilmo_debian_docs component package)
  install(FILES debian/copyright ${compressed}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  configure_file(debian/lintian-overrides.in ${doc_dir}/overrides/${package} @ONLY)
  install(FILES ${doc_dir}/overrides/${package}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component})
endfunction()
