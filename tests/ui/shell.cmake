# Interface shell: events intake, value maps, caches, settings lists, the backend link, the
# dispatcher, the life cycle and the whole program.
corvid_add_gtest(ui_events_tail_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_events_tail.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/temp_dir.cpp
  LIBS corvid_ui_plain
  LABELS ui)

if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_shell_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shell_values.cpp ${CMAKE_CURRENT_LIST_DIR}/../common/temp_dir.cpp
  LIBS corvid_ui_core
  LABELS ui)
