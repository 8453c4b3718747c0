find_program(TV_XVFB_RUN xvfb-run REQUIRED)
find_program(TV_PYTHON python3 REQUIRED)

add_test(NAME shell_process
         COMMAND ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/shell/process_test.py $<TARGET_FILE:tessavane>)
set_tests_properties(shell_process PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 120)

# The real web view under Xvfb, through WebKitWebDriver.
add_test(NAME e2e
         COMMAND ${TV_XVFB_RUN} -a -s "-screen 0 1600x1000x24"
                 ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_test.py $<TARGET_FILE:tessavane>)
set_tests_properties(e2e PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)
