# The release: every form of the tool, built from this one tree, and the
# packages of them in dist/ (CPack's, and two that the build packs itself):
#   rompatch-V-linux-NAME.tar.gz     static tool, man page, texts: the targets that pack tar
#   rompatch_V_DEBIAN.deb            the tool as Debian builds it: the targets that pack deb
#   rompatch-V-windows-x86_64.zip    rompatch.exe, its launcher, texts in CR LF
#   rompatch-V-web.zip               the page, which opens from disk
#   rompatch-V-node.tgz              the npm package of the Node build
#   rompatch-V-source.tar.gz         the commit's sources, which build this release again
#   SHA256SUMS                       all of the above
# The Linux targets are the rows of cmake/targets/linux_targets.txt. Each archive has
# a top folder of its own name and carries LICENSE, CHANGELOG.md, a README
# for where it is unpacked and a notice of the third-party code in its
# binaries. The same commit gives the same bytes: times come from the commit,
# permissions and zip times do not depend on the umask or the time zone, and
# no build folder reaches a binary.
include(${PROJECT_SOURCE_DIR}/cmake/release/debian_changelog.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/targets/linux_targets.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/release/notice.cmake)

set(ROMPATCH_MAINTAINER "the rompatch authors <rompatch@example.org>" CACHE STRING
    "Maintainer of the Debian packages, as Name <address>")
set(release_name rompatch-${PROJECT_VERSION})
set(texts ${PROJECT_BINARY_DIR}/texts)
# The oldest systems whose C library the .debs' Depends allow, and that C
# library's version there, which the packages' check holds the Depends to.
# Raspberry Pi OS is named only where a package's systems name it: it has no
# system for a PC.
set(ROMPATCH_DEB_OLDEST "Debian 12 and Ubuntu 22.04")
set(ROMPATCH_DEB_OLDEST_WITH_PI "Debian 12, Ubuntu 22.04 and Raspberry Pi OS 12 (bookworm)")
set(ROMPATCH_DEB_OLDEST_GLIBC 2.35)

# Each job in a file of its own, in this order.
include(${PROJECT_SOURCE_DIR}/cmake/release/builds.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/release/notices.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/release/texts.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/release/components.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/release/built_packages.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/release/cpack_settings.cmake)
