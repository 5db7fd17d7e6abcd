# Small helpers every subsystem folder uses, so tests, fuzzers and package files
# are declared the same way everywhere.

# corvid_add_gtest(NAME SOURCES a.cpp b.cpp LIBS x y [LABELS l] [ENV K=V ...])
# One GoogleTest executable; every case becomes its own CTest test. Tests find the
# package tree, the schema and its checker through the environment.
function(corvid_add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set(env
    "CORVID_PROGRAM_DIR=${CORVID_PROGRAM_DIR}"
    "CORVID_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "CORVID_BINARY_DIR=${CMAKE_BINARY_DIR}"
    "CORVID_SCHEMA=${CORVID_SCHEMA}"
    "CORVID_TL_CHECK=${CORVID_TL_CHECK}"
    "QT_QPA_PLATFORM=offscreen"
    ${T_ENV})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 120
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300)
  # gtest_discover_tests splits a list-valued property into separate arguments, so
  # only the first variable would reach the tests; set the environment from a file
  # that CTest reads after the discovered test list.
  set(env_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake)
  file(WRITE ${env_file}
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${env_file})
endfunction()

# corvid_add_fuzzer(NAME SOURCES a.cpp LIBS x) - built only in the fuzz build (clang, libFuzzer).
# The binaries land in <build>/fuzzers so CI can run each of them for a short time.
function(corvid_add_fuzzer name)
  if(NOT CORVID_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer-no-link)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()

# corvid_package_program(TARGET) - places a program or library in the package's program folder.
function(corvid_package_program target)
  set_target_properties(${target} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${CORVID_PROGRAM_DIR}
    LIBRARY_OUTPUT_DIRECTORY ${CORVID_PROGRAM_DIR})
endfunction()
