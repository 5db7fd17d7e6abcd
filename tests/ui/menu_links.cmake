# The side menu's texts, the interface page's scale setting and display text, the checks on
# links, shares and the Hub's request file, and the links part against the fake context.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_menu_links_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_side_menu_texts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_interface_scale_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_link_checks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_links.cpp
  LIBS corvid_test_fake_context corvid_test_support corvid_side_menu corvid_interface_page corvid_links
  LABELS ui)

# The open side menu at the interface's scales, on the toolkit's own application.
corvid_add_gtest(ui_side_menu_scale_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_side_menu_scale.cpp
  LIBS corvid_test_fake_context corvid_side_menu
  LABELS ui)
