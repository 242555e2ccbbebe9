# CPack's External generator runs this once the tree of each Debian package
# is staged, in its component's folder of CPACK_TEMPORARY_DIRECTORY, with the
# commit's time and modes of 0755 and 0644 (cmake/release/cpack_fix_times.cmake).
# dpkg's own tools make each package of its tree: dpkg-gencontrol writes its
# control file from its fields, the Depends that dpkg-shlibdeps found at
# build time and the changelog, and counts its Installed-Size; dpkg-deb packs
# it, owned by root, dated at the commit's time (SOURCE_DATE_EPOCH).
include(${CPACK_ROMPATCH_SOURCE_DIR}/cmake/release/source_date.cmake)
rompatch_source_date(${CPACK_ROMPATCH_SOURCE_DIR} epoch)
set(ENV{SOURCE_DATE_EPOCH} ${epoch})

# A program of dpkg's, which must say nothing on standard error.
function(rompatch_dpkg)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${ARGN}:\n${output}${errors}")
  endif()
endfunction()

set(built "")
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(REGEX REPLACE "^deb_" "" arch ${component})
  set(tree ${CPACK_TEMPORARY_DIRECTORY}/${component})
  # What cmake/release/components.cmake left for the package: its
  # substvars, and a preinst where it needs one.
  set(debian ${CPACK_ROMPATCH_BINARY_DIR}/debian/${component})
  string(TOUPPER ${component} name)
  string(REPLACE "\n" "\n " description "${CPACK_COMPONENT_${name}_DESCRIPTION}")
  file(WRITE ${debian}/control "Source: rompatch
Section: ${CPACK_DEBIAN_PACKAGE_SECTION}
Priority: ${CPACK_DEBIAN_PACKAGE_PRIORITY}
Maintainer: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}

Package: rompatch
Architecture: any
Depends: \${shlibs:Depends}
Description: ${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
 ${description}
")
  # Installed-Size counts the tree that dpkg installs, before DEBIAN/ joins it.
  rompatch_dpkg(${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${arch}
                dpkg-gencontrol -c${debian}/control -l${CPACK_ROMPATCH_BINARY_DIR}/texts/deb/changelog
                -T${debian}/substvars -f${debian}/files -P${tree} -O${debian}/DEBIAN.control)

  file(MAKE_DIRECTORY ${tree}/DEBIAN)
  file(COPY_FILE ${debian}/DEBIAN.control ${tree}/DEBIAN/control)
  file(GLOB_RECURSE installed RELATIVE ${tree} ${tree}/usr/*)
  set(sums "")
  foreach(file IN LISTS installed)
    file(MD5 ${tree}/${file} sum)
    string(APPEND sums "${sum}  ${file}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${sums}")
  if(EXISTS ${debian}/preinst)
    file(COPY_FILE ${debian}/preinst ${tree}/DEBIAN/preinst)
    execute_process(COMMAND chmod a+x ${tree}/DEBIAN/preinst COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND chmod -R a=rX,u+w,ug-s ${tree}/DEBIAN COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB control_files ${tree}/DEBIAN/*)
  execute_process(COMMAND touch --date=@${epoch} ${tree}/DEBIAN ${control_files} COMMAND_ERROR_IS_FATAL ANY)

  # One thread: xz's output does not depend on how many CPUs the machine has.
  set(package ${CPACK_TOPLEVEL_DIRECTORY}/rompatch_${CPACK_PACKAGE_VERSION}_${arch}.deb)
  rompatch_dpkg(dpkg-deb --build --root-owner-group --threads-max=1 ${tree} ${package})
  list(APPEND built ${package})
endforeach()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${built})
