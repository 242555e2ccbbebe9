# What each package holds: one install component for each, in the table's
# order, with its Debian fields.
# `text` as a paragraph of a Debian description, in lines of at most 72
# characters, where cmake/release/debian_packages.cmake sets each line after
# a space.
include(${PROJECT_SOURCE_DIR}/cmake/texts/wrap.cmake)
function(rompatch_debian_paragraph text out)
  rompatch_wrap("${text}" 72 "" "" paragraph)
  set(${out} "${paragraph}" PARENT_SCOPE)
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
    # Whatever the length of the row's systems, no line of the README is over 78.
    rompatch_wrap("This archive holds the tool for ${ROMPATCH_SYSTEMS}." 78 "" "" ROMPATCH_SYSTEMS_PARAGRAPH)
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
    # Depends as dpkg-shlibdeps finds them, which
    # cmake/release/debian_packages.cmake gives to dpkg-gencontrol.
    set(debian ${PROJECT_BINARY_DIR}/debian/deb_${arch})
    add_custom_target(rompatch_depends_${arch} ALL
                      COMMAND ${CMAKE_COMMAND} -DBINARY=${binaries}/rompatch -DARCH=${arch}
                              -DOUT=${debian}/substvars -P ${PROJECT_SOURCE_DIR}/cmake/release/shlibdeps.cmake
                      VERBATIM)
    add_dependencies(rompatch_depends_${arch} ${build_target_${target}})
    string(TOUPPER deb_${arch} component)
    set(oldest "${ROMPATCH_DEB_OLDEST}")
    if(targets_${target}_deb_systems MATCHES "Raspberry Pi OS")
      set(oldest "${ROMPATCH_DEB_OLDEST_WITH_PI}")
    endif()
    rompatch_debian_paragraph("For ${targets_${target}_deb_systems}. It installs on ${oldest} and \
later. Older systems take the static archive of the same CPU, rompatch-${PROJECT_VERSION}-linux-*.tar.gz." systems)
    set(CPACK_COMPONENT_${component}_DESCRIPTION "The tool copies the extension ROM image e8.rom into the ROM image n80.rom
at offset 6000h, for as many bytes as the header of e8.rom names, and writes
a four-byte trailer at 7FFCh. It changes n80.rom in place, prints one line
and exits with 0 or 1.
.
${systems}")
    # Raspberry Pi OS calls its 32-bit systems armhf on ARMv6 too, where
    # Debian's armhf, ARMv7 and later, dies at its first instruction: there
    # the package stops before it installs anything.
    if(arch STREQUAL "armhf")
      configure_file(cmake/release/preinst.in ${debian}/preinst @ONLY)
    endif()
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
