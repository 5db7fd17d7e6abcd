# The composer against the toolkit stand-in, with fakes for the chat page, recorder and clock.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_composer_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_composer_send.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_composer_action.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_composer_drafts.cpp
  LIBS corvid_test_fake_context corvid_composer
  LABELS ui)

# The login and composer fields in both themes, read from screenshots.
corvid_add_gtest(ui_field_colours_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_field_colours.cpp
  LIBS corvid_test_fake_context corvid_composer corvid_login
  LABELS ui)
