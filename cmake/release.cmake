# The release: every form of the tool, built from this one tree, and CPack's
# packages of them.
#   rompatch-V-linux-x86_64.tar.gz  static tool, man page, README.md, LICENSE
#   rompatch_V_amd64.deb            the tool as Debian builds it, man page, copyright
#   rompatch-V-windows-x86_64.zip   rompatch.exe, README.txt, LICENSE.txt (CR LF)
#   rompatch-V-web.zip              the page, which opens from disk, and LICENSE
#   SHA256SUMS                      the four above
# The same commit gives the same bytes: times come from the commit, and no
# build folder reaches a binary.
include(ExternalProject)

set(release_name rompatch-${PROJECT_VERSION})

# The tool for Debian, hardened as Debian's own build flags harden it.
target_compile_options(rompatch PRIVATE -fstack-protector-strong -Wformat -Werror=format-security
                       $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
target_link_options(rompatch PRIVATE LINKER:-z,relro LINKER:-z,now)
set_target_properties(rompatch PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The tool for any x86-64 Linux: linked statically, no ELF interpreter.
rompatch_program(rompatch_static)
target_link_options(rompatch_static PRIVATE -static)
set_target_properties(rompatch_static PROPERTIES OUTPUT_NAME rompatch
                      RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/static)

# rompatch.exe and the page, each in a build of its own with its own toolchain.
foreach(form IN ITEMS windows web)
  if(form STREQUAL "windows")
    set(toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-w64.cmake)
    set(build_type Release)
  else()
    set(toolchain ${PROJECT_SOURCE_DIR}/cmake/emscripten.cmake)
    set(build_type MinSizeRel)
  endif()
  ExternalProject_Add(rompatch_${form}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${form}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=${build_type} -DBUILD_TESTING=OFF
               -DROMPATCH_WERROR=${ROMPATCH_WERROR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endforeach()

# Texts for the packages: the man page as Debian keeps it, Debian's copyright
# file made from LICENSE, and the Windows texts with CR LF.
add_custom_command(OUTPUT rompatch.1.gz
                   COMMAND gzip -9 --no-name --stdout rompatch.1 > rompatch.1.gz
                   DEPENDS ${PROJECT_BINARY_DIR}/rompatch.1
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
add_custom_target(rompatch_man_gz ALL DEPENDS rompatch.1.gz)

file(READ LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" copyright "${license}")
set(copyright ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*Copyright[^\n]*\n\n" "" license "${license}")  # the permission, alone
string(REGEX REPLACE "\n$" "" license "${license}")
string(REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " license "${license}")
file(WRITE ${PROJECT_BINARY_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: rompatch\n\n"
     "Files: *\nCopyright: ${copyright}\nLicense: Expat\n ${license}\n")

configure_file(doc/README-windows.txt windows-text/README.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE windows-text/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)

# What goes where: one component for each package.
install(PROGRAMS ${PROJECT_BINARY_DIR}/static/rompatch DESTINATION ${release_name}/bin COMPONENT linux)
install(FILES ${PROJECT_BINARY_DIR}/rompatch.1 DESTINATION ${release_name}/share/man/man1 COMPONENT linux)
install(FILES README.md LICENSE DESTINATION ${release_name} COMPONENT linux)

install(TARGETS rompatch RUNTIME DESTINATION bin COMPONENT deb)
install(FILES ${PROJECT_BINARY_DIR}/rompatch.1.gz DESTINATION share/man/man1 COMPONENT deb)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION share/doc/rompatch COMPONENT deb)

install(PROGRAMS ${PROJECT_BINARY_DIR}/windows/rompatch.exe DESTINATION . COMPONENT windows)
install(FILES ${PROJECT_BINARY_DIR}/windows-text/README.txt ${PROJECT_BINARY_DIR}/windows-text/LICENSE.txt
        DESTINATION . COMPONENT windows)

install(DIRECTORY ${PROJECT_BINARY_DIR}/web/site/ DESTINATION . COMPONENT web)
install(FILES LICENSE DESTINATION . COMPONENT web)

set(ROMPATCH_MAINTAINER "the rompatch authors <rompatch@example.org>" CACHE STRING
    "Maintainer of the Debian package, as Name <address>")

set(CPACK_PACKAGE_NAME rompatch)
set(CPACK_PACKAGE_VENDOR "the rompatch authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "install an extension ROM image into a ROM image file")
set(CPACK_COMPONENT_DEB_DESCRIPTION "rompatch copies the extension ROM image e8.rom into the ROM image n80.rom at
offset 6000h, for as many bytes as the header of e8.rom names, and writes a
four-byte trailer at 7FFCh. It changes n80.rom in place, prints one line and
exits with 0 or 1.")
set(CPACK_GENERATOR TGZ DEB ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_LINUX_FILE_NAME ${release_name}-linux-x86_64)
set(CPACK_ARCHIVE_WINDOWS_FILE_NAME ${release_name}-windows-x86_64)
set(CPACK_ARCHIVE_WEB_FILE_NAME ${release_name}-web)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_DEB_PACKAGE_NAME rompatch)
set(CPACK_DEBIAN_DEB_FILE_NAME rompatch_${PROJECT_VERSION}_amd64.deb)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ROMPATCH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Per generator: which components, under which prefix (cmake/cpack_options.cmake).
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)
# The commit's time in the staged files before packing; after, the packages and
# their sums in the release folder, apart from CPack's work files.
set(ROMPATCH_DIST_DIR ${PROJECT_SOURCE_DIR}/dist CACHE PATH "Where a release leaves its packages")
set(CPACK_ROMPATCH_DIST_DIR ${ROMPATCH_DIST_DIR})
set(CPACK_ROMPATCH_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_ROMPATCH_PACKAGES ${release_name}-linux-x86_64.tar.gz rompatch_${PROJECT_VERSION}_amd64.deb
    ${release_name}-windows-x86_64.zip ${release_name}-web.zip)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_fix_times.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/cpack_dist.cmake)
include(CPack)
