# The conversation's extras: reactions, the pinned panel, the chat actions and overflow menu,
# against the fake context and the stand-in's dialogs.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_chat_extras_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_reactions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_pinned_panel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_chat_actions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_chatlist_load.cpp
  LIBS corvid_test_fake_context corvid_reactions corvid_pinned corvid_chat_actions corvid_chats corvid_ui_kit
  LABELS ui)
