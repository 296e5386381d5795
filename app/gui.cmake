# The "Download" dialog (Qt 6 Widgets): a library for the form, so tests can drive it, and the
# executable tilmo.
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(tilmo_gui STATIC
  connection_refresh.cpp
  form1.cpp
  form_settings.cpp
  message_box.cpp
  window_place.cpp
)
set_target_properties(tilmo_gui PROPERTIES AUTOMOC ON)
target_link_libraries(tilmo_gui PUBLIC tilmo_app Qt6::Widgets)

add_executable(tilmo tilmo_main.cpp)
target_link_libraries(tilmo PRIVATE tilmo_gui)
