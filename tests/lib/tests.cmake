# A console that logs, wraps and scrolls, behind each peer: every case waits
# on the fake switch's pace, so each runs as a test of its own.
foreach(peer IN ITEMS Serial Telnet)
  foreach(case IN ITEMS AroundTheEcho AfterPromptsAndQuestions TheUsersTextNeverTypesAKeystroke)
    set(filter --gtest_filter=Peers/ConsoleLines.${case}/${peer})
    add_test(NAME lib_console_${case}_${peer} COMMAND tv_lib_tests ${filter})
    set_tests_properties(lib_console_${case}_${peer} PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 600)
    if(TV_ASAN_TREE)
      add_test(NAME asan_lib_console_${case}_${peer} COMMAND ${TV_ASAN_TREE}/tv_lib_tests ${filter})
      set_tests_properties(asan_lib_console_${case}_${peer} PROPERTIES ENVIRONMENT "${TV_TEST_ENV}"
                           TIMEOUT 900)
    endif()
  endforeach()
endforeach()
