# One case of the backend's build-time rules: SOURCE must not build, and the same file with
# CORVID_BUILD_FAILS_CONTROL defined (the allowed form of the same code) must, so that the
# case fails for its own reason and not for a broken include. The compiler's report must
# name the line after the comment "the build fails on the next line" and, when the comment
# says why after a colon, that text.
#   cmake -DCOMPILER=... -DINCLUDES=a|b|c -DSOURCE=case.cpp -P check_build_fails.cmake
string(REPLACE "|" ";" include_list "${INCLUDES}")
set(flags -std=c++17 -fsyntax-only)
foreach(dir ${include_list})
  list(APPEND flags "-I${dir}")
endforeach()

execute_process(COMMAND ${COMPILER} ${flags} -DCORVID_BUILD_FAILS_CONTROL ${SOURCE}
  RESULT_VARIABLE control_result OUTPUT_VARIABLE control_out ERROR_VARIABLE control_out)
if(NOT control_result EQUAL 0)
  message(FATAL_ERROR "the allowed form of ${SOURCE} does not build:\n${control_out}")
endif()

execute_process(COMMAND ${COMPILER} ${flags} ${SOURCE}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "${SOURCE} builds, but must not")
endif()

file(STRINGS ${SOURCE} lines)
set(number 0)
set(marked 0)
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(line MATCHES "the build fails on the next line(: (.*))?$")
    math(EXPR marked "${number} + 1")
    set(reason "${CMAKE_MATCH_2}")
  endif()
endforeach()
if(marked EQUAL 0)
  message(FATAL_ERROR "${SOURCE} marks no line with \"the build fails on the next line\"")
endif()
get_filename_component(name ${SOURCE} NAME)
if(NOT out MATCHES "${name}:${marked}:")
  message(FATAL_ERROR "${SOURCE} does not build, but not at its line ${marked}:\n${out}")
endif()
if(reason)
  string(FIND "${out}" "${reason}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SOURCE} does not build, but not because ${reason}:\n${out}")
  endif()
endif()
message(STATUS "${name}: refused at line ${marked}, as it must be")
