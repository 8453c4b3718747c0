add_test(NAME netscan_real_ping
         COMMAND ${CMAKE_SOURCE_DIR}/tests/netscan/real_ping.sh $<TARGET_FILE:tessavane-invoke>)
set_tests_properties(netscan_real_ping PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" SKIP_RETURN_CODE 77
                     TIMEOUT 180)
