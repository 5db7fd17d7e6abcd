# Calls: the status texts, call URIs and the call part against a fake host.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_calls_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_calls.cpp
  LIBS corvid_test_fake_context corvid_calls
  LABELS ui)
