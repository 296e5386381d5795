# SPDX-License-Identifier: GPL-2.0-or-later
# The tests of this folder that know no system: the Windows build runs them too.
set(app_portable_tests
  ${CMAKE_CURRENT_LIST_DIR}/connection_refresh_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_order_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_logic_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/download_command_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/recent_files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_place_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_settings_test.cpp
)
