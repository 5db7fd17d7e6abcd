# Files: names and copies, the files part's downloads, taps, Save as and arrival, the viewers.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_file_helpers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_file_helpers.cpp
  LIBS corvid_test_fake_context corvid_test_support corvid_file_helpers corvid_viewers
  LABELS ui)

corvid_add_gtest(ui_files_part_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_files_part.cpp
  LIBS corvid_test_fake_context corvid_files corvid_conversation Qt5::Test
  LABELS ui
  ENV TZ=UTC)

corvid_add_gtest(ui_shared_media_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shared_media.cpp
  LIBS corvid_test_fake_context corvid_shared_media Qt5::Test
  LABELS ui
  ENV TZ=UTC)
# The document rows' kind pictures are drawn into the package at build time.
add_dependencies(ui_shared_media_tests corvid_icons)

corvid_add_gtest(ui_file_transfers_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_file_transfers.cpp
  LIBS corvid_test_fake_context corvid_ui_kit Qt5::Test
  LABELS ui)

# A peer's pictures in every place that reads one, the photo page's and the rows' word for one
# that cannot be shown.
corvid_add_gtest(ui_peer_pictures_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_peer_pictures.cpp
  LIBS corvid_test_fake_context corvid_messages corvid_shared_media corvid_viewers Qt5::Test
  LABELS ui
  ENV TZ=UTC)
add_dependencies(ui_peer_pictures_tests corvid_icons)
