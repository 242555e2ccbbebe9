# Every package of the release, in the order of SHA256SUMS.
set(ROMPATCH_PACKAGES ${tgz_packages} ${deb_packages} ${release_name}-windows-x86_64.zip ${release_name}-web.zip
    ${release_name}-node.tgz ${release_name}-source.tar.gz)

set(CPACK_PACKAGE_NAME rompatch)
set(CPACK_PACKAGE_VENDOR "the rompatch authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_GENERATOR TGZ External ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_WINDOWS_FILE_NAME ${release_name}-windows-x86_64)
set(CPACK_ARCHIVE_WEB_FILE_NAME ${release_name}-web)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ROMPATCH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Per generator: which components, under which prefix; External stages the
# Debian packages' trees (cmake/release/cpack_options.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/release/cpack_options.cmake)
set(CPACK_ROMPATCH_TGZ_COMPONENTS ${tgz_components})
set(CPACK_ROMPATCH_DEB_COMPONENTS ${deb_components})
set(CPACK_ROMPATCH_ZIP_COMPONENTS windows web)
set(CPACK_ROMPATCH_BINARY_DIR ${PROJECT_BINARY_DIR})
# The commit's time in the staged files before packing; after, the packages and
# their sums in the release folder, apart from CPack's work files.
set(ROMPATCH_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Where a release leaves its packages")
set(CPACK_ROMPATCH_DIST_DIR ${ROMPATCH_DIST_DIR})
set(CPACK_ROMPATCH_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_ROMPATCH_BUILT_PACKAGES ${node_package} ${source_archive})
set(CPACK_ROMPATCH_PACKAGES ${ROMPATCH_PACKAGES})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release/cpack_fix_times.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/release/cpack_dist.cmake)
include(CPack)
