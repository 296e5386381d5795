# SPDX-License-Identifier: GPL-2.0-or-later
# The tests of this folder that know no system: the Windows build runs them too.
set(channel_base_portable_tests
  ${CMAKE_CURRENT_LIST_DIR}/connection_name_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/io_object_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/read_deadline_test.cpp
)
