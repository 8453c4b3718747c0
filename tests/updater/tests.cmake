# Two builds of a small self-updating program for the install and restart
# tests, and the package test (plain tree only).
foreach(v 1 2)
  add_executable(tv_update_helper_v${v} ${CMAKE_SOURCE_DIR}/tests/updater/helper/restart_helper.cpp)
  target_compile_definitions(tv_update_helper_v${v} PRIVATE TV_HELPER_VERSION=${v})
  target_link_libraries(tv_update_helper_v${v} PRIVATE tv_updater)
endforeach()
target_compile_definitions(tv_updater_tests PRIVATE
  TV_UPDATE_HELPER_V1="$<TARGET_FILE:tv_update_helper_v1>"
  TV_UPDATE_HELPER_V2="$<TARGET_FILE:tv_update_helper_v2>")
# The real-sudo test makes its throw-away user's password hash.
target_link_libraries(tv_updater_tests PRIVATE crypt)
if(TV_WITH_SHELL AND NOT TV_SANITIZE)
  add_test(NAME package COMMAND ${CMAKE_SOURCE_DIR}/tests/updater/package_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(package PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 1200)
endif()

# Builds marked with each package kind, through the headless invoker.
add_test(NAME update_kinds
         COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/updater/install_kinds_test.py
                 $<TARGET_FILE:tessavane-invoke>)
set_tests_properties(update_kinds PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)
