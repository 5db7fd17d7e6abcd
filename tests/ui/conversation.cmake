# The conversation: the chat page, opening and leaving chats and comment threads, read marks
# and the header.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_conversation_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_conversation_values.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_conversation_controller.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_list_end_keeper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_chat_header_room.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_history_follows_end.cpp
  LIBS corvid_test_fake_context corvid_conversation
  LABELS ui
  ENV TZ=UTC)

corvid_add_gtest(ui_chatlist_pictures_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_chatlist_pictures.cpp
  LIBS corvid_test_fake_context corvid_conversation
  LABELS ui)
