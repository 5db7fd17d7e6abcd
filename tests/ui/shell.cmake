# Interface shell: events intake, value maps, caches, settings lists, the backend link, the
# dispatcher, the life cycle and the whole program.
if(NOT CORVID_BUILD_QT)
  return()
endif()

corvid_add_gtest(ui_shell_unit_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_shell_values.cpp
  LIBS corvid_test_support corvid_app_core corvid_ui_kit
  LABELS ui)

# The program with the interface's stand-in backend (ui_fake_wirehost of the test support).
corvid_add_gtest(ui_backend_link_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_backend_link_process.cpp
  LIBS corvid_test_support_qt
  LABELS ui)
add_dependencies(ui_backend_link_process_tests corvid wirehost)

corvid_add_gtest(ui_lifecycle_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_lifecycle_process.cpp
  LIBS corvid_test_support_qt corvid_event_link
  LABELS ui)
add_dependencies(ui_lifecycle_process_tests corvid)

# corvid in service mode with the real corvid-service, whose port changes hands.
corvid_add_gtest(ui_service_port_process_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_service_port_process.cpp
  LIBS corvid_test_support_qt
  LABELS ui)
add_dependencies(ui_service_port_process_tests corvid corvid-service)

# The controller needs a QApplication (corvid_test_main_qapplication), as do the programs below.
add_executable(ui_events_dispatch_tests ${CMAKE_CURRENT_LIST_DIR}/test_events_dispatch.cpp
)
target_link_libraries(ui_events_dispatch_tests PRIVATE corvid_test_main_qapplication corvid_ui corvid_test_support GTest::gtest Threads::Threads)
gtest_discover_tests(ui_events_dispatch_tests DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS ui TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The backend link in-process with the interface's stand-in backend as its child: the held lines.
add_executable(ui_backend_link_held_tests ${CMAKE_CURRENT_LIST_DIR}/test_backend_link_held.cpp)
target_link_libraries(ui_backend_link_held_tests PRIVATE corvid_test_main_qapplication corvid_ui corvid_test_support_qt GTest::gtest Threads::Threads)
target_compile_definitions(ui_backend_link_held_tests PRIVATE UI_FAKE_WIREHOST_PATH="$<TARGET_FILE:ui_fake_wirehost>")
add_dependencies(ui_backend_link_held_tests ui_fake_wirehost)
gtest_discover_tests(ui_backend_link_held_tests DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS ui TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The events file read as soon as it changes, with the poll timer out of the way.
add_executable(ui_events_wake_tests ${CMAKE_CURRENT_LIST_DIR}/test_events_wake.cpp)
target_link_libraries(ui_events_wake_tests PRIVATE corvid_test_main_qapplication corvid_ui corvid_test_support_qt GTest::gtest Threads::Threads)
gtest_discover_tests(ui_events_wake_tests DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS ui TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The controller's helpers on their own (the log's channels and file, the events reader, the
# markers' refresh, the online state's refresh).
add_executable(ui_shell_helpers_tests ${CMAKE_CURRENT_LIST_DIR}/test_shell_helpers.cpp)
target_link_libraries(ui_shell_helpers_tests PRIVATE corvid_test_main_qapplication corvid_ui corvid_test_support_qt GTest::gtest Threads::Threads)
gtest_discover_tests(ui_shell_helpers_tests DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS ui TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# Titles and names through every place that shows one, in the whole interface.
add_executable(ui_shown_titles_tests ${CMAKE_CURRENT_LIST_DIR}/test_shown_titles.cpp)
target_link_libraries(ui_shown_titles_tests PRIVATE corvid_test_main_qapplication corvid_ui corvid_test_support GTest::gtest Threads::Threads)
gtest_discover_tests(ui_shown_titles_tests DISCOVERY_TIMEOUT 120
  PROPERTIES LABELS ui TIMEOUT 120 ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The parts as InterfaceParts makes them: the order in which they see an event.
corvid_add_gtest(ui_interface_parts_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_interface_parts.cpp
  LIBS corvid_test_fake_context corvid_ui
  LABELS ui)
