# Video-message capture against the stand-in cameras.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_video_note_capture_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_video_note_capture.cpp
  LIBS corvid_voice_video corvid_test_support_qt
  LABELS ui)
