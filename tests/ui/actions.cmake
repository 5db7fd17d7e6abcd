# What the user does with messages: the menu, selection mode, forwarding and deleting, over the
# fake context and a stand-in message list, with the stand-in's dialogs.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_actions_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_actions_menu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_actions_selection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_actions_forward_delete.cpp
  LIBS corvid_test_fake_context corvid_message_actions
  LABELS ui)
