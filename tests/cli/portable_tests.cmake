# SPDX-License-Identifier: GPL-2.0-or-later
# The tests of this folder that know no system: the Windows build runs them too.
set(cli_portable_tests
  ${CMAKE_CURRENT_LIST_DIR}/console_progress_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exit_codes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json_lines_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/latency_advice_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/port_choice_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/port_filter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progress_board_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_display_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/result_lines_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stoppable_io_test.cpp
)
