# Runs inside CPack after the files are staged: marks the staged executable
# with the package kind, so that the updater knows how it was installed.
file(GLOB_RECURSE staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/tessavane")
list(LENGTH staged count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one staged tessavane executable, found: ${staged}")
endif()
if(NOT CPACK_TV_PACKAGE_KIND)
  message(FATAL_ERROR "no package kind is set for ${CPACK_GENERATOR}")
endif()
execute_process(COMMAND python3 "${CPACK_TV_PACKAGING_DIR}/mark_package_kind.py" ${staged}
                        ${CPACK_TV_PACKAGE_KIND}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "marking the package kind failed")
endif()
