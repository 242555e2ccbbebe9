# CPack reads this once for each generator: each package takes its own
# component, the archives at their root and the Debian packages under /usr,
# each with the Depends that dpkg-shlibdeps found for its binary at build time.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL ${CPACK_ROMPATCH_TGZ_COMPONENTS})
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENTS_ALL ${CPACK_ROMPATCH_ZIP_COMPONENTS})
elseif(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL ${CPACK_ROMPATCH_DEB_COMPONENTS})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  foreach(component IN LISTS CPACK_COMPONENTS_ALL)
    string(TOUPPER ${component} name)
    file(STRINGS ${CPACK_ROMPATCH_BINARY_DIR}/depends/${component}.txt depends LIMIT_COUNT 1)
    set(CPACK_DEBIAN_${name}_PACKAGE_DEPENDS "${depends}")
  endforeach()
endif()
