# SPDX-License-Identifier: GPL-2.0-or-later
# The release this build makes: the date of PROJECT_VERSION's entry in CHANGELOG.md, for the
# man pages and the Debian changelog, so that a rebuild of one release makes the same files.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md tilmo_release_heading
     REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9]+-[0-9]+-[0-9]+$")
if(tilmo_release_heading MATCHES "([0-9]+-[0-9]+-[0-9]+)$")
  set(TILMO_RELEASE_DATE ${CMAKE_MATCH_1})
else()
  # A version not yet in the changelog: the packages carry today's date until it is.
  string(TIMESTAMP TILMO_RELEASE_DATE "%Y-%m-%d" UTC)
  message(WARNING "CHANGELOG.md has no entry \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"; "
                  "the packages are dated ${TILMO_RELEASE_DATE}")
endif()

set(TILMO_VERSION ${PROJECT_VERSION})
set(TILMO_MAINTAINER "Tilmo developers <tilmo@users.noreply.invalid>")
