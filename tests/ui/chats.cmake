# Chat list, text formatting, the look (theme, interface scale, image utilities) and the
# login screen against the whole program.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_chats_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_format_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_chatlist_order.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_chatlist_events.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_chatlist_index.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_theme_setting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_scale_setting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_image_utils.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_bubble_background.cpp
  LIBS corvid_chats corvid_ui_kit Qt5::Test
  LABELS ui
  ENV TZ=UTC)

# Where shown texts are cut (QtCore only, as corvid-service links it).
corvid_add_gtest(ui_display_cut_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_display_cut.cpp
  LIBS corvid_display_cut
  LABELS ui)

corvid_add_gtest(ui_chatlist_view_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_chatlist_provider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_image_avatars.cpp
  LIBS corvid_chats
  LABELS ui)

# The program with the real backend and the simulated library, driven through the probe.
corvid_add_gtest(ui_login_screen_e2e_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_login_screen_e2e.cpp
  LIBS corvid_test_support_qt
  LABELS ui e2e)
add_dependencies(ui_login_screen_e2e_tests corvid wirehost zuvov_sim corvid_icons)

# The bright theme's fixed colours against their backgrounds.
corvid_add_gtest(ui_bright_contrast_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_bright_contrast.cpp
  LIBS corvid_test_fake_context corvid_chats corvid_chat_info corvid_side_menu corvid_messages corvid_pinned
  LABELS ui)
