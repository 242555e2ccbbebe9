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
include(ExternalProject)
include(${PROJECT_SOURCE_DIR}/cmake/release/debian_changelog.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/targets/linux_targets.cmake)
include(${PROJECT_SOURCE_DIR}/cmake/release/notice.cmake)

set(ROMPATCH_MAINTAINER "the rompatch authors <rompatch@example.org>" CACHE STRING
    "Maintainer of the Debian packages, as Name <address>")
set(release_name rompatch-${PROJECT_VERSION})
set(texts ${PROJECT_BINARY_DIR}/texts)
# The oldest systems whose C library the .debs' Depends allow, and that C
# library's version there, which the packages' check holds the Depends to.
set(ROMPATCH_DEB_OLDEST "Debian 12, Ubuntu 22.04 and Raspberry Pi OS 12 (bookworm)")
set(ROMPATCH_DEB_OLDEST_GLIBC 2.35)

# The Linux targets: this machine's CPU in this build, every other in a build
# of its own, with its toolchain.
rompatch_linux_targets(targets)
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR IN_LIST targets)
  message(FATAL_ERROR "A release is made on a CPU that cmake/targets/linux_targets.txt names (${targets}), "
                      "not on ${CMAKE_HOST_SYSTEM_PROCESSOR}")
endif()
foreach(target IN LISTS targets)
  if(target STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    set(binary_dir_${target} ${PROJECT_BINARY_DIR})
    set(build_target_${target} rompatch)
    continue()
  endif()
  ExternalProject_Add(rompatch_linux-${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/linux-${target}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${targets_${target}_toolchain}.cmake
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DROMPATCH_WERROR=${ROMPATCH_WERROR}
               -DROMPATCH_RELEASE_BINARIES=ON -DROMPATCH_LINUX_TARGET=${target}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(binary_dir_${target} ${PROJECT_BINARY_DIR}/linux-${target})
  set(build_target_${target} rompatch_linux-${target})
endforeach()
foreach(form IN ITEMS windows web)
  if(form STREQUAL "windows")
    set(toolchain mingw-w64)
    set(build_type Release)
  else()
    set(toolchain emscripten)
    set(build_type MinSizeRel)
  endif()
  ExternalProject_Add(rompatch_${form}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${form}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}.cmake -DCMAKE_BUILD_TYPE=${build_type}
               -DBUILD_TESTING=OFF -DROMPATCH_WERROR=${ROMPATCH_WERROR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endforeach()

# Notices of the forms that are not Linux binaries (those write their own).
rompatch_gcc_major(gcc)
rompatch_licences(${gcc})
set(mingw "The MinGW-w64 runtime's copyright file|/usr/share/doc/mingw-w64-common/copyright")
include(${PROJECT_SOURCE_DIR}/cmake/toolchains/emscripten_root.cmake)
rompatch_emscripten_root(emscripten_root)
set(musl "musl's COPYRIGHT file|${emscripten_root}/system/lib/libc/musl/COPYRIGHT")
rompatch_notice(windows-x86_64 windows mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-win32-runtime
                "${gpl};${gcc_exception};${mingw}" ${texts}/windows-notice.txt)
set(ROMPATCH_HOLDERS "rompatch itself is under the MIT licence (LICENSE). Its WebAssembly
module and the JavaScript around it, in worker-text.js, also hold code of
these, compiled in when it was built on Debian 12 (\"bookworm\") with
Emscripten:")
set(ROMPATCH_FILE_SYSTEM "a folder in memory for the files you pick")
rompatch_notice(web emscripten emscripten "" "${musl}" ${texts}/web/THIRD-PARTY-NOTICES.txt)
set(ROMPATCH_HOLDERS "rompatch itself is under the MIT licence (LICENSE). Its program,
rompatch.js, is a WebAssembly module in the JavaScript that runs it under
Node; both also hold code of these, compiled in when it was built on Debian
12 (\"bookworm\") with Emscripten:")
set(ROMPATCH_FILE_SYSTEM "the one that reaches Node's own files")
rompatch_notice(node emscripten emscripten "" "${musl}" ${texts}/node/THIRD-PARTY-NOTICES.txt)

# Texts for the packages: the man page as Debian keeps it, Debian's changelog,
# and for each archive its README.
add_custom_command(OUTPUT rompatch.1.gz
                   COMMAND gzip -9 --no-name --stdout rompatch.1 > rompatch.1.gz
                   DEPENDS ${PROJECT_BINARY_DIR}/rompatch.1
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
rompatch_debian_changelog(${PROJECT_SOURCE_DIR}/CHANGELOG.md "${ROMPATCH_MAINTAINER}" ${texts}/deb/changelog)
add_custom_command(OUTPUT ${texts}/deb/changelog.gz
                   COMMAND gzip -9 --no-name --stdout changelog > changelog.gz
                   DEPENDS ${texts}/deb/changelog ${PROJECT_SOURCE_DIR}/CHANGELOG.md
                   WORKING_DIRECTORY ${texts}/deb)
add_custom_target(rompatch_deb_texts ALL DEPENDS rompatch.1.gz ${texts}/deb/changelog.gz)
configure_file(doc/README-web.md.in ${texts}/web/README.md @ONLY)
configure_file(doc/README-node.md.in ${texts}/node/README.md @ONLY)
configure_file(cmake/release/node/package.json.in ${texts}/node/package.json @ONLY)

# The Windows texts in CR LF, under the names that Windows opens with Notepad.
foreach(text IN ITEMS "doc/README-windows.txt|README.txt" "LICENSE|LICENSE.txt" "CHANGELOG.md|CHANGELOG.txt"
                      "${texts}/windows-notice.txt|THIRD-PARTY-NOTICES.txt" "doc/run-rompatch.cmd|run-rompatch.cmd")
  string(REPLACE "|" ";" text "${text}")
  list(GET text 0 from)
  list(GET text 1 name)
  configure_file(${from} ${texts}/windows/${name} @ONLY NEWLINE_STYLE CRLF)
endforeach()

# `text` as lines of at most 72 characters, each after a space, as a Debian
# description's paragraph.
function(rompatch_debian_paragraph text out)
  string(REGEX REPLACE "[ \n]+" ";" words "${text}")
  set(paragraph "")
  set(line "")
  foreach(word IN LISTS words)
    string(LENGTH "${line} ${word}" length)
    if(NOT line STREQUAL "" AND length GREATER 72)
      string(APPEND paragraph "${line}\n")
      set(line "")
    endif()
    if(line STREQUAL "")
      set(line "${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out} "${paragraph}${line}" PARENT_SCOPE)
endfunction()

# What goes where: one component for each package, in the table's order.
set(tgz_components "")
set(deb_components "")
set(tgz_packages "")
set(deb_packages "")
foreach(target IN LISTS targets)
  set(binaries ${binary_dir_${target}}/stripped)
  if("tar" IN_LIST targets_${target}_packs)
    set(top ${release_name}-linux-${target})
    set(ROMPATCH_TARGET ${target})
    set(ROMPATCH_SYSTEMS "${targets_${target}_systems}")
    set(ROMPATCH_TOP ${top})
    configure_file(doc/README-linux.md.in ${texts}/linux-${target}/README.md @ONLY)
    install(PROGRAMS ${binaries}/static/rompatch DESTINATION ${top}/bin COMPONENT linux_${target})
    install(FILES ${PROJECT_BINARY_DIR}/rompatch.1 DESTINATION ${top}/share/man/man1 COMPONENT linux_${target})
    install(FILES ${texts}/linux-${target}/README.md ${binary_dir_${target}}/texts/THIRD-PARTY-NOTICES.txt LICENSE
                  CHANGELOG.md
            DESTINATION ${top} COMPONENT linux_${target})
    string(TOUPPER "CPACK_ARCHIVE_LINUX_${target}_FILE_NAME" archive_name)
    set(${archive_name} ${top})
    list(APPEND tgz_components linux_${target})
    list(APPEND tgz_packages ${top}.tar.gz)
  endif()
  if("deb" IN_LIST targets_${target}_packs)
    set(arch ${targets_${target}_debian})
    install(PROGRAMS ${binaries}/rompatch DESTINATION bin COMPONENT deb_${arch})
    install(FILES ${PROJECT_BINARY_DIR}/rompatch.1.gz DESTINATION share/man/man1 COMPONENT deb_${arch})
    install(FILES ${binary_dir_${target}}/texts/copyright ${texts}/deb/changelog.gz DESTINATION share/doc/rompatch
            COMPONENT deb_${arch})
    # Depends as dpkg-shlibdeps finds them, for cmake/release/cpack_options.cmake.
    add_custom_target(rompatch_depends_${arch} ALL
                      COMMAND ${CMAKE_COMMAND} -DBINARY=${binaries}/rompatch -DARCH=${arch}
                              -DOUT=${PROJECT_BINARY_DIR}/depends/deb_${arch}.txt
                              -P ${PROJECT_SOURCE_DIR}/cmake/release/shlibdeps.cmake
                      VERBATIM)
    add_dependencies(rompatch_depends_${arch} ${build_target_${target}})
    string(TOUPPER deb_${arch} component)
    set(CPACK_DEBIAN_${component}_PACKAGE_NAME rompatch)
    set(CPACK_DEBIAN_${component}_FILE_NAME rompatch_${PROJECT_VERSION}_${arch}.deb)
    set(CPACK_DEBIAN_${component}_PACKAGE_ARCHITECTURE ${arch})
    rompatch_debian_paragraph("For ${targets_${target}_systems}. It installs on ${ROMPATCH_DEB_OLDEST} and \
later. Older systems take the static archive of the same CPU, rompatch-${PROJECT_VERSION}-linux-*.tar.gz." systems)
    set(CPACK_COMPONENT_${component}_DESCRIPTION "The tool copies the extension ROM image e8.rom into the ROM image n80.rom
at offset 6000h, for as many bytes as the header of e8.rom names, and writes
a four-byte trailer at 7FFCh. It changes n80.rom in place, prints one line
and exits with 0 or 1.
.
${systems}")
    list(APPEND deb_components deb_${arch})
    list(APPEND deb_packages rompatch_${PROJECT_VERSION}_${arch}.deb)
  endif()
endforeach()

set(top ${release_name}-windows-x86_64)
install(PROGRAMS ${PROJECT_BINARY_DIR}/windows/rompatch.exe DESTINATION ${top} COMPONENT windows)
install(DIRECTORY ${texts}/windows/ DESTINATION ${top} COMPONENT windows)

set(top ${release_name}-web)
install(DIRECTORY ${PROJECT_BINARY_DIR}/web/site/ DESTINATION ${top} COMPONENT web)
install(FILES ${texts}/web/README.md ${texts}/web/THIRD-PARTY-NOTICES.txt LICENSE CHANGELOG.md
        DESTINATION ${top} COMPONENT web)

# The npm package and the source archive, which CPack does not make.
find_program(ROMPATCH_NPM npm REQUIRED)
set(node_package ${PROJECT_BINARY_DIR}/${release_name}-node.tgz)
add_custom_target(rompatch_node_package ALL
                  COMMAND ${CMAKE_COMMAND} -DPROGRAM=${PROJECT_BINARY_DIR}/web/rompatch.js
                          "-DTEXTS=${texts}/node/README.md;${texts}/node/THIRD-PARTY-NOTICES.txt;${PROJECT_SOURCE_DIR}/LICENSE;${PROJECT_SOURCE_DIR}/CHANGELOG.md;${PROJECT_BINARY_DIR}/rompatch.1"
                          -DPACKAGE_JSON=${texts}/node/package.json -DWORK_DIR=${PROJECT_BINARY_DIR}/node
                          -DOUT=${node_package} -DNPM=${ROMPATCH_NPM} -P ${PROJECT_SOURCE_DIR}/cmake/release/node_package.cmake
                  BYPRODUCTS ${node_package}
                  VERBATIM)
add_dependencies(rompatch_node_package rompatch_web)
set(source_archive ${PROJECT_BINARY_DIR}/${release_name}-source.tar.gz)
add_custom_target(rompatch_source_archive ALL
                  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/source
                          -DTOP=${release_name} -DOUT=${source_archive}
                          -P ${PROJECT_SOURCE_DIR}/cmake/release/source_archive.cmake
                  BYPRODUCTS ${source_archive}
                  VERBATIM)

# Every package of the release, in the order of SHA256SUMS.
set(ROMPATCH_PACKAGES ${tgz_packages} ${deb_packages} ${release_name}-windows-x86_64.zip ${release_name}-web.zip
    ${release_name}-node.tgz ${release_name}-source.tar.gz)

set(CPACK_PACKAGE_NAME rompatch)
set(CPACK_PACKAGE_VENDOR "the rompatch authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "install an extension ROM image into a ROM image file")
set(CPACK_GENERATOR TGZ DEB ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_WINDOWS_FILE_NAME ${release_name}-windows-x86_64)
set(CPACK_ARCHIVE_WEB_FILE_NAME ${release_name}-web)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ROMPATCH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Per generator: which components, under which prefix, with which Depends
# (cmake/release/cpack_options.cmake).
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
