# The chat and user information screens and the two searches, against fake hosts and the
# stand-in's controls and dialogs.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_info_search_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_chat_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_user_info.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_search.cpp
  LIBS corvid_test_fake_context corvid_chat_info corvid_user_info corvid_search corvid_ui_kit
  LABELS ui)
