# Chat list, text formatting, theme, interface scale and image utility tests.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_chats_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_format_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_chatlist_order.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_chatlist_events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_theme_setting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_scale_setting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_image_utils.cpp
  LIBS corvid_chats Qt5::Test
  LABELS ui
  ENV TZ=UTC)

corvid_add_gtest(ui_chatlist_view_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_chatlist_provider.cpp
  LIBS corvid_chats
  LABELS ui)
