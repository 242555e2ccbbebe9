# CPack reads this once for each generator: each package takes its own
# component, the archives at their root, and the Debian packages' trees
# under /usr, staged for cmake/release/debian_packages.cmake, which makes
# each package of its tree with dpkg's tools.
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL ${CPACK_ROMPATCH_TGZ_COMPONENTS})
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENTS_ALL ${CPACK_ROMPATCH_ZIP_COMPONENTS})
elseif(CPACK_GENERATOR STREQUAL "External")
  set(CPACK_COMPONENTS_ALL ${CPACK_ROMPATCH_DEB_COMPONENTS})
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CPACK_ROMPATCH_SOURCE_DIR}/cmake/release/debian_packages.cmake)
endif()
