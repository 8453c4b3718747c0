# Read by CPack once per generator, with CPACK_GENERATOR naming the one at
# work: the package-kind mark that its executable carries.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_TV_PACKAGE_KIND deb)
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_TV_PACKAGE_KIND rpm)
else()
  message(FATAL_ERROR "no package-kind mark for the CPack generator ${CPACK_GENERATOR}")
endif()
