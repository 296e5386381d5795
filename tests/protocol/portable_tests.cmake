# SPDX-License-Identifier: GPL-2.0-or-later
# The tests of this folder that know no system: the Windows build runs them too.
set(protocol_portable_tests
  ${CMAKE_CURRENT_LIST_DIR}/monitor_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmodem_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/classic_pages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/realign_filler_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/write_pieces_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/agent_link_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/agent_write_test.cpp
)
