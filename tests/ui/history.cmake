# The open chat's message history against a real list view and model of the stand-in.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_history_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_history_paging.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_history_rows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_history_previews.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_history_let_go.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_history_wiring.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_message_row_building.cpp
  LIBS corvid_test_fake_context corvid_history corvid_chats
  LABELS ui)
