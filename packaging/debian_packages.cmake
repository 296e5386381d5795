# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian packages, one a program: tilmo-cli, tilmo (the dialog) and tilmo-sim. Each one's
# Depends is what dpkg-shlibdeps finds its program linked against, nothing written by hand;
# the description's first line is the synopsis.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${TILMO_DEBIAN_REVISION})
set(CPACK_DEBIAN_PACKAGE_SOURCE tilmo)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
foreach(component IN LISTS tilmo_components)
  string(TOUPPER ${component} upper)
  set(package ${tilmo_${component}_program})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package})
  file(READ debian/${package}.description CPACK_DEBIAN_${upper}_DESCRIPTION)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_CURRENT_SOURCE_DIR}/debian/${package}.description)
endforeach()
# The client and the dialog reach the virtual calculator like a calculator; it lets them be
# tried without one.
set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS tilmo-sim)
# The completion script it installs does nothing without it.
set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_DIALOG_PACKAGE_SUGGESTS tilmo-sim)
