target_compile_definitions(tv_context_tests PRIVATE TV_UI_OUT="${TV_UI_OUT}"
                                                    TV_SOURCE_ROOT="${CMAKE_SOURCE_DIR}")
