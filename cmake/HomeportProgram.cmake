# homeport_program(NAME SOURCES...) — a program of the suite: its steps in a library
# (so that tests can drive them), its main() in main.cpp, built to build/bin/NAME,
# and its tests from every .cpp under tests/, which find the program as <NAME>_BIN.
# Installed: the program, its man page (made from its --help and NAME.h2m) and its
# desktop entry (NAME.desktop).
function(homeport_program name)
  add_library(${name}_lib STATIC ${ARGN})
  target_include_directories(${name}_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name}_lib PUBLIC homeport_core PRIVATE homeport_warnings)

  add_executable(${name} main.cpp)
  # The whole of our services, exported, for the live libraries a run opens to use
  # (services/host/live/live_libraries.h); they are built with the program.
  target_link_libraries(${name} PRIVATE ${name}_lib homeport_hosts homeport_warnings)
  target_link_options(${name} PRIVATE LINKER:--whole-archive $<TARGET_FILE:homeport_hosts> $<TARGET_FILE:homeport_core>
                      LINKER:--no-whole-archive)
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(${name} homeport-sdl homeport-mqtt homeport-paper)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  homeport_man_page(${name})
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  if(HOMEPORT_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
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

# The release's date, from the newest entry of the changelog: the man pages carry it
# rather than the day they were made, so that a build gives the same pages on any day.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog release_line REGEX "^ -- .*>  " LIMIT_COUNT 1)
string(REGEX REPLACE "^ -- .*>  " "" release_date "${release_line}")
execute_process(COMMAND date -d "${release_date}" +%s OUTPUT_VARIABLE HOMEPORT_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# The script language as the man pages tell it: the README's section on scripts, made
# into help2man's include file at build time, so that it is written once.
set(HOMEPORT_MAN_SCRIPTS ${CMAKE_BINARY_DIR}/man/scripts.h2m)
add_custom_command(OUTPUT ${HOMEPORT_MAN_SCRIPTS}
  COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md -DSECTION=SCRIPTS
          -DOUTPUT=${HOMEPORT_MAN_SCRIPTS} -P ${PROJECT_SOURCE_DIR}/cmake/readme_to_man.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/cmake/readme_to_man.cmake
  COMMENT "Writing the man pages' SCRIPTS section from the README")
add_custom_target(homeport_man_scripts DEPENDS ${HOMEPORT_MAN_SCRIPTS})

# The man page of a program in section 1, made from its own --help so that it never
# falls behind the options; cmake/man_sections.pl makes the help's wiring, keys and
# exit statuses sections of their own. The README's section on scripts adds the script
# language, cmake/man.h2m what all five share (the window, the console, MQTT, the
# environment, files), NAME.h2m beside the program what the help leaves out (what the
# program shows, its own MQTT topics, examples), and SEE ALSO names the other
# programs. The shared page goes first, so that a program's own lines in one of its
# sections come after the shared ones, and the sections stand in the shared page's
# order.
function(homeport_man_page name)
  find_program(HELP2MAN help2man REQUIRED)
  find_program(GZIP gzip REQUIRED)
  find_program(PERL perl REQUIRED)
  set(others ${HOMEPORT_PROGRAMS})
  list(REMOVE_ITEM others ${name})
  list(TRANSFORM others APPEND " (1)")
  list(JOIN others ",\n.BR " see_also)
  set(dir ${CMAKE_BINARY_DIR}/man)
  # Written only when it changes, so that a new configure makes no page again.
  file(CONFIGURE OUTPUT ${dir}/${name}-see-also.h2m CONTENT "[SEE ALSO]\n.BR ${see_also}\n")
  add_custom_command(OUTPUT ${dir}/${name}.1.gz
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${HOMEPORT_RELEASE_EPOCH} ${HELP2MAN} --no-info --section=1
            --include=${HOMEPORT_MAN_SCRIPTS} --include=${PROJECT_SOURCE_DIR}/cmake/man.h2m
            --include=${CMAKE_CURRENT_SOURCE_DIR}/${name}.h2m --include=${dir}/${name}-see-also.h2m
            --output=${dir}/${name}.1 $<TARGET_FILE:${name}>
    COMMAND ${PERL} ${PROJECT_SOURCE_DIR}/cmake/man_sections.pl ${dir}/${name}.1
    COMMAND ${GZIP} -9nf ${dir}/${name}.1
    DEPENDS ${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.h2m ${HOMEPORT_MAN_SCRIPTS} ${PROJECT_SOURCE_DIR}/cmake/man.h2m
            ${PROJECT_SOURCE_DIR}/cmake/man_sections.pl ${dir}/${name}-see-also.h2m
    COMMENT "Writing the man page of ${name}")
  add_custom_target(${name}_man ALL DEPENDS ${dir}/${name}.1.gz)
  add_dependencies(${name}_man homeport_man_scripts)
  install(FILES ${dir}/${name}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
