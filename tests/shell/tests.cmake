set(TV_WITH_XVFB ${CMAKE_SOURCE_DIR}/tests/e2e/with_xvfb.sh)
find_program(TV_PYTHON python3 REQUIRED)

add_test(NAME shell_process
         COMMAND ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/shell/process_test.py $<TARGET_FILE:tessavane>)
set_tests_properties(shell_process PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 120)

# The real web view under Xvfb, through WebKitWebDriver.
add_test(NAME e2e
         COMMAND ${TV_WITH_XVFB} ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/e2e_test.py $<TARGET_FILE:tessavane>)
set_tests_properties(e2e PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)

# The desktop's colour-scheme preference, from a settings portal of our own
# on a private session bus.
find_program(TV_DBUS_RUN_SESSION dbus-run-session REQUIRED)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
add_executable(tv_fake_portal ${CMAKE_SOURCE_DIR}/tests/e2e/fake_portal.c)
target_link_libraries(tv_fake_portal PRIVATE PkgConfig::GIO)
add_test(NAME e2e_color_scheme
         COMMAND ${TV_WITH_XVFB} ${TV_DBUS_RUN_SESSION} --
                 ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/color_scheme_test.py
                 $<TARGET_FILE:tessavane> $<TARGET_FILE:tv_fake_portal>)
set_tests_properties(e2e_color_scheme PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)

# The page against the fake switch behind busybox telnetd and OpenSSH sshd;
# the screenshot of the connected page stays in the build tree.
add_test(NAME e2e_page
         COMMAND ${TV_WITH_XVFB} ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/page_test.py
                 $<TARGET_FILE:tessavane> ${CMAKE_BINARY_DIR}/e2e-artifacts)
set_tests_properties(e2e_page PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)

# An update where only sudo can give administrator rights: the password
# dialog, scripted, through the real web view.
add_test(NAME e2e_update_password
         COMMAND ${TV_WITH_XVFB} ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/update_password_test.py
                 $<TARGET_FILE:tessavane>)
set_tests_properties(e2e_update_password PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)

# The GTK dialogs themselves, on a display of their own.
add_test(NAME shell_gtk_dialogs
         COMMAND ${TV_WITH_XVFB} $<TARGET_FILE:tv_shell_tests> --gtest_filter=GtkDialogs.*)
set_tests_properties(shell_gtk_dialogs PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 120)

# The Read tab against the fake switch behind telnetd; screenshots of each
# view are kept in the build tree.
add_test(NAME e2e_read_tab
         COMMAND ${TV_WITH_XVFB} ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/read_tab_test.py
                 $<TARGET_FILE:tessavane> ${CMAKE_BINARY_DIR}/e2e-artifacts/read-tab)
set_tests_properties(e2e_read_tab PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)

# The Write tab against the fake switch behind busybox telnetd; the
# screenshot of the filled tab stays in the build tree.
add_test(NAME e2e_write_tab
         COMMAND ${TV_WITH_XVFB} ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/write_tab_test.py
                 $<TARGET_FILE:tessavane> ${CMAKE_BINARY_DIR}/e2e-artifacts)
set_tests_properties(e2e_write_tab PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)

# The page's layout at the smallest and the usual window sizes, light and
# dark (the settings portal of our own), with data in every tab; the
# screenshots of each view stay in the build tree.
add_test(NAME e2e_layout
         COMMAND ${TV_WITH_XVFB} ${TV_DBUS_RUN_SESSION} --
                 ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/layout_test.py
                 $<TARGET_FILE:tessavane> $<TARGET_FILE:tv_fake_portal>
                 ${CMAKE_BINARY_DIR}/e2e-artifacts/layout)
set_tests_properties(e2e_layout PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 600)

# What a user runs into on the page, in the real web view under the C
# locale; an update check that answers while the question before a send is
# open, answered through the X server.
add_test(NAME e2e_page_behaviour
         COMMAND ${TV_WITH_XVFB} ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/page_behaviour_test.py
                 $<TARGET_FILE:tessavane> ${CMAKE_BINARY_DIR}/e2e-artifacts/page-behaviour)
set_tests_properties(e2e_page_behaviour PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)

# A burst of terminal output larger than the shell's event queue reaches the
# page's terminal whole and in order, and the application answers after it.
add_test(NAME e2e_terminal_burst
         COMMAND ${TV_WITH_XVFB} ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/terminal_burst_test.py
                 $<TARGET_FILE:tessavane>)
set_tests_properties(e2e_terminal_burst PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)

# A flood of terminal output leaves the application process about as large
# as before; the page was given it all.
add_test(NAME e2e_terminal_memory
         COMMAND ${TV_WITH_XVFB} ${TV_PYTHON} ${CMAKE_SOURCE_DIR}/tests/e2e/terminal_memory_test.py
                 $<TARGET_FILE:tessavane>)
set_tests_properties(e2e_terminal_memory PROPERTIES ENVIRONMENT "${TV_TEST_ENV}" TIMEOUT 300)
