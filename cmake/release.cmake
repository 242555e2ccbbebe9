# The release: every form of the tool, built from this one tree, and the
# packages of them in dist/ (CPack's, and two that the build packs itself):
#   rompatch-V-linux-CPU.tar.gz      static tool for x86_64, aarch64 and armhf, man page, texts
#   rompatch_V_ARCH.deb              the tool as Debian builds it, for amd64, arm64 and armhf
#   rompatch-V-windows-x86_64.zip    rompatch.exe, its launcher, texts in CR LF
#   rompatch-V-web.zip               the page, which opens from disk
#   rompatch-V-node.tgz              the npm package of the Node build
#   rompatch-V-source.tar.gz         the commit's sources, which build this release again
#   SHA256SUMS                       all of the above
# Each archive has a top folder of its own name and carries LICENSE,
# CHANGELOG.md, a README for where it is unpacked and a notice of the
# third-party code in its binaries. The same commit gives the same bytes:
# times come from the commit, permissions and zip times do not depend on the
# umask or the time zone, and no build folder reaches a binary.
include(ExternalProject)
include(${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake)

set(ROMPATCH_MAINTAINER "the rompatch authors <rompatch@example.org>" CACHE STRING
    "Maintainer of the Debian packages, as Name <address>")
set(release_name rompatch-${PROJECT_VERSION})
set(texts ${PROJECT_BINARY_DIR}/texts)

# The Linux CPUs: Debian's name for each, the toolchain that builds it (none:
# this build), the Debian packages whose libc and libgcc it links, and the
# systems it is for.
set(linux_cpus x86_64 aarch64 armhf)
set(deb_arch_x86_64 amd64)
set(deb_arch_aarch64 arm64)
set(deb_arch_armhf armhf)
set(toolchain_aarch64 aarch64-linux-gnu)
set(toolchain_armhf arm-linux-gnueabihf)
set(libc_x86_64 libc6-dev)
set(libgcc_x86_64 libgcc-12-dev)
foreach(cpu IN ITEMS aarch64 armhf)
  set(libc_${cpu} libc6-dev-${deb_arch_${cpu}}-cross)
  set(libgcc_${cpu} libgcc-12-dev-${deb_arch_${cpu}}-cross)
endforeach()
set(systems_x86_64 "any Linux on a 64-bit PC (x86-64)")
set(systems_aarch64 "any 64-bit ARM Linux (aarch64): a Raspberry Pi 3 or later on a 64-bit system, and other ARM boards")
set(systems_armhf "any 32-bit ARM hard-float Linux (armhf, ARMv7 or later): a Raspberry Pi 2 or later on a 32-bit system")

# Every other form in a build of its own, with its own toolchain.
foreach(form IN ITEMS linux-aarch64 linux-armhf windows web)
  set(form_args "")
  if(form STREQUAL "windows")
    set(toolchain mingw-w64)
    set(build_type Release)
  elseif(form STREQUAL "web")
    set(toolchain emscripten)
    set(build_type MinSizeRel)
  else()
    string(REPLACE "linux-" "" cpu ${form})
    set(toolchain ${toolchain_${cpu}})
    set(build_type Release)
    set(form_args -DROMPATCH_RELEASE_BINARIES=ON)
  endif()
  ExternalProject_Add(rompatch_${form}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${form}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain}.cmake -DCMAKE_BUILD_TYPE=${build_type}
               -DBUILD_TESTING=OFF -DROMPATCH_WERROR=${ROMPATCH_WERROR} ${form_args}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endforeach()
set(binary_dir_x86_64 ${PROJECT_BINARY_DIR})
set(binary_dir_aarch64 ${PROJECT_BINARY_DIR}/linux-aarch64)
set(binary_dir_armhf ${PROJECT_BINARY_DIR}/linux-armhf)
set(build_target_x86_64 rompatch)
set(build_target_aarch64 rompatch_linux-aarch64)
set(build_target_armhf rompatch_linux-armhf)

# A notice of the third-party code in a form's binaries, from a template of
# doc/notices/, with the versions of the Debian packages that it came from
# and the texts of their licences, as this system has them.
function(rompatch_notice form template libc libgcc licences out)
  foreach(kind IN ITEMS libc libgcc)
    if(NOT ${kind})
      continue()
    endif()
    execute_process(COMMAND dpkg-query -W "-f=\${Package} \${Version}\n\${source:Package}=\${source:Version}\n"
                            ${${kind}}
                    OUTPUT_VARIABLE found RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR NOT found MATCHES "^([^\n]+)\n(([^=\n]+)=([^\n]+))\n$")
      message(FATAL_ERROR "A release names the Debian package ${${kind}}, which is not installed")
    endif()
    string(TOUPPER ${kind} name)
    set(ROMPATCH_${name} "Debian's package ${CMAKE_MATCH_1}")
    set(ROMPATCH_${name}_SOURCE ${CMAKE_MATCH_2})
    set(ROMPATCH_${name}_SOURCE_PATH ${CMAKE_MATCH_3}/${CMAKE_MATCH_4})
  endforeach()
  set(ROMPATCH_FORM ${form})
  configure_file(${PROJECT_SOURCE_DIR}/doc/notices/${template}.txt.in ${out} @ONLY)
  foreach(licence IN LISTS licences)
    string(REPLACE "|" ";" licence "${licence}")
    list(GET licence 0 title)
    list(GET licence 1 file)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "The text of ${title} is missing from this system: ${file}")
    endif()
    file(READ ${file} text)
    if(title MATCHES "Runtime Library Exception")
      string(REGEX MATCH "GCC RUNTIME LIBRARY EXCEPTION.*requirements of the license of GCC\\.\n" text "${text}")
    endif()
    string(REGEX REPLACE "." "-" rule "${title}")
    file(APPEND ${out} "${title}\n${rule}\n\n${text}\n")
  endforeach()
endfunction()
set(lgpl "GNU Lesser General Public License, version 2.1|/usr/share/common-licenses/LGPL-2.1")
set(gpl "GNU General Public License, version 3|/usr/share/common-licenses/GPL-3")
set(gcc_exception "GCC Runtime Library Exception, version 3.1|/usr/share/doc/gcc-12-base/copyright")
set(mingw "The MinGW-w64 runtime's copyright file|/usr/share/doc/mingw-w64-common/copyright")
include(${PROJECT_SOURCE_DIR}/cmake/emscripten_root.cmake)
rompatch_emscripten_root(emscripten_root)
set(musl "musl's COPYRIGHT file|${emscripten_root}/system/lib/libc/musl/COPYRIGHT")

# Texts for the packages: the man page as Debian keeps it, Debian's copyright
# and changelog files, and for each archive its README and notice.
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

file(READ LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright "${license}")
set(copyright ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" license "${license}")  # the permission, alone
string(REGEX REPLACE "\n$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
file(WRITE ${texts}/deb/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: rompatch\n"
     "Comment: /usr/bin/rompatch is linked dynamically with the GNU C Library, of\n"
     " the package libc6, and carries the startup files of the GNU C Library\n"
     " (LGPL-2.1-or-later, see /usr/share/common-licenses/LGPL-2.1) and of GCC's\n"
     " libgcc (GPL-3.0-or-later with the GCC Runtime Library Exception 3.1, see\n"
     " /usr/share/common-licenses/GPL-3 and /usr/share/doc/libgcc-s1/copyright),\n"
     " whose sources are Debian's source packages glibc and gcc-12.\n\n"
     "Files: *\nCopyright: ${copyright}\nLicense: Expat\n ${license}\n")

foreach(cpu IN LISTS linux_cpus)
  set(ROMPATCH_CPU ${cpu})
  set(ROMPATCH_SYSTEMS ${systems_${cpu}})
  set(ROMPATCH_TOP ${release_name}-linux-${cpu})
  configure_file(doc/README-linux.md.in ${texts}/linux-${cpu}/README.md @ONLY)
  rompatch_notice(linux-${cpu} linux ${libc_${cpu}} ${libgcc_${cpu}} "${lgpl};${gpl};${gcc_exception}"
                  ${texts}/linux-${cpu}/THIRD-PARTY-NOTICES.txt)
endforeach()
rompatch_notice(windows-x86_64 windows mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-win32-runtime
                "${gpl};${gcc_exception};${mingw}" ${texts}/windows-notice.txt)
rompatch_notice(web web emscripten "" "${musl}" ${texts}/web/THIRD-PARTY-NOTICES.txt)
configure_file(doc/README-web.md.in ${texts}/web/README.md @ONLY)
configure_file(doc/README-node.md.in ${texts}/node/README.md @ONLY)
configure_file(cmake/node/package.json.in ${texts}/node/package.json @ONLY)

# The Windows texts in CR LF, under the names that Windows opens with Notepad.
foreach(text IN ITEMS "doc/README-windows.txt|README.txt" "LICENSE|LICENSE.txt" "CHANGELOG.md|CHANGELOG.txt"
                      "${texts}/windows-notice.txt|THIRD-PARTY-NOTICES.txt" "doc/run-rompatch.cmd|run-rompatch.cmd")
  string(REPLACE "|" ";" text "${text}")
  list(GET text 0 from)
  list(GET text 1 name)
  configure_file(${from} ${texts}/windows/${name} @ONLY NEWLINE_STYLE CRLF)
endforeach()

# What goes where: one component for each package.
set(tgz_components "")
set(deb_components "")
foreach(cpu IN LISTS linux_cpus)
  set(top ${release_name}-linux-${cpu})
  set(arch ${deb_arch_${cpu}})
  set(binaries ${binary_dir_${cpu}}/stripped)
  install(PROGRAMS ${binaries}/static/rompatch DESTINATION ${top}/bin COMPONENT linux_${cpu})
  install(FILES ${PROJECT_BINARY_DIR}/rompatch.1 DESTINATION ${top}/share/man/man1 COMPONENT linux_${cpu})
  install(FILES ${texts}/linux-${cpu}/README.md ${texts}/linux-${cpu}/THIRD-PARTY-NOTICES.txt LICENSE CHANGELOG.md
          DESTINATION ${top} COMPONENT linux_${cpu})

  install(PROGRAMS ${binaries}/rompatch DESTINATION bin COMPONENT deb_${arch})
  install(FILES ${PROJECT_BINARY_DIR}/rompatch.1.gz DESTINATION share/man/man1 COMPONENT deb_${arch})
  install(FILES ${texts}/deb/copyright ${texts}/deb/changelog.gz DESTINATION share/doc/rompatch COMPONENT deb_${arch})
  # Depends as dpkg-shlibdeps finds them, for cmake/cpack_options.cmake.
  add_custom_target(rompatch_depends_${arch} ALL
                    COMMAND ${CMAKE_COMMAND} -DBINARY=${binaries}/rompatch -DARCH=${arch}
                            -DOUT=${PROJECT_BINARY_DIR}/depends/deb_${arch}.txt -P ${PROJECT_SOURCE_DIR}/cmake/shlibdeps.cmake
                    VERBATIM)
  add_dependencies(rompatch_depends_${arch} ${build_target_${cpu}})

  string(TOUPPER deb_${arch} component)
  string(TOUPPER "CPACK_ARCHIVE_LINUX_${cpu}_FILE_NAME" archive_name)
  set(${archive_name} ${top})
  set(CPACK_DEBIAN_${component}_PACKAGE_NAME rompatch)
  set(CPACK_DEBIAN_${component}_FILE_NAME rompatch_${PROJECT_VERSION}_${arch}.deb)
  set(CPACK_DEBIAN_${component}_PACKAGE_ARCHITECTURE ${arch})
  set(CPACK_COMPONENT_${component}_DESCRIPTION "The tool copies the extension ROM image e8.rom into the ROM image n80.rom
at offset 6000h, for as many bytes as the header of e8.rom names, and writes
a four-byte trailer at 7FFCh. It changes n80.rom in place, prints one line
and exits with 0 or 1.")
  list(APPEND tgz_components linux_${cpu})
  list(APPEND deb_components deb_${arch})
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
                          "-DTEXTS=${texts}/node/README.md;${texts}/web/THIRD-PARTY-NOTICES.txt;${PROJECT_SOURCE_DIR}/LICENSE;${PROJECT_SOURCE_DIR}/CHANGELOG.md"
                          -DPACKAGE_JSON=${texts}/node/package.json -DWORK_DIR=${PROJECT_BINARY_DIR}/node
                          -DOUT=${node_package} -DNPM=${ROMPATCH_NPM} -P ${PROJECT_SOURCE_DIR}/cmake/node_package.cmake
                  BYPRODUCTS ${node_package}
                  VERBATIM)
add_dependencies(rompatch_node_package rompatch_web)
set(source_archive ${PROJECT_BINARY_DIR}/${release_name}-source.tar.gz)
add_custom_target(rompatch_source_archive ALL
                  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${PROJECT_BINARY_DIR}/source
                          -DTOP=${release_name} -DOUT=${source_archive}
                          -P ${PROJECT_SOURCE_DIR}/cmake/source_archive.cmake
                  BYPRODUCTS ${source_archive}
                  VERBATIM)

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
# (cmake/cpack_options.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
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
set(CPACK_ROMPATCH_PACKAGES "")
foreach(cpu IN LISTS linux_cpus)
  list(APPEND CPACK_ROMPATCH_PACKAGES ${release_name}-linux-${cpu}.tar.gz)
endforeach()
foreach(cpu IN LISTS linux_cpus)
  list(APPEND CPACK_ROMPATCH_PACKAGES rompatch_${PROJECT_VERSION}_${deb_arch_${cpu}}.deb)
endforeach()
list(APPEND CPACK_ROMPATCH_PACKAGES ${release_name}-windows-x86_64.zip ${release_name}-web.zip ${release_name}-node.tgz
     ${release_name}-source.tar.gz)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_fix_times.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_dist.cmake)
include(CPack)
