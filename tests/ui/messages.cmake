# The message list's rows: what a row means for drawing and its sizes (without controls),
# and the rows bound, recycled, touched and tapped in the real provider offscreen.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_messages_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_message_row_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_message_sizing.cpp
  LIBS corvid_messages corvid_test_support
  LABELS ui
  ENV TZ=UTC)

corvid_add_gtest(ui_message_items_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_message_items.cpp
  LIBS corvid_messages corvid_test_support Qt5::Test
  LABELS ui
  ENV TZ=UTC)
# The list pictures show the package's icons.
add_dependencies(ui_message_items_tests corvid_icons)
