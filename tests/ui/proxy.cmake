# Proxies and updates: links and list texts, the probe runs and the proxy page against a
# recording host, and the list fetch and update check against local web servers.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_proxy_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_proxy_links.cpp
  LIBS corvid_test_fake_context corvid_proxy_core corvid_app_core corvid_ui_kit
  LABELS ui)

# Both programs run in a QApplication (corvid_test_main_qapplication) for the stand-in's controls
# and dialogs.
corvid_add_gtest(ui_proxy_page_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_proxy_runs.cpp
  LIBS corvid_test_main_qapplication corvid_test_fake_context corvid_test_support corvid_proxy corvid_ui_kit
  LABELS ui)

corvid_add_gtest(ui_proxy_network_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_proxy_network.cpp
  LIBS corvid_test_main_qapplication corvid_test_fake_context corvid_proxy corvid_updates
  LABELS ui)
