# homeport_program(NAME SOURCES...) — a program of the suite: its steps in a library
# (so that tests can drive them), its main() in main.cpp, built to build/bin/NAME,
# and its tests from tests/*.cpp, which find the program as <NAME>_BIN.
function(homeport_program name)
  add_library(${name}_lib STATIC ${ARGN})
  target_include_directories(${name}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_lib PUBLIC homeport_core PRIVATE homeport_warnings)

  add_executable(${name} main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_lib homeport_hosts homeport_warnings)

  if(HOMEPORT_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      string(TOUPPER ${name} upper)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name}_lib homeport_hosts homeport_warnings GTest::gtest_main)
      target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                 ${PROJECT_SOURCE_DIR}/services/tests/support)
      target_compile_definitions(${name}_tests PRIVATE ${upper}_BIN="$<TARGET_FILE:${name}>")
      add_dependencies(${name}_tests ${name})
      set_target_properties(${name}_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
      gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60)
    endif()
  endif()
endfunction()
