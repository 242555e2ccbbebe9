# The Depends of a Debian package whose one program is BINARY, for the
# Debian architecture ARCH, as dpkg-shlibdeps finds them: its substvars file
# OUT, which dpkg-gencontrol reads.
#   cmake -DBINARY=... -DARCH=arm64 -DOUT=.../substvars -P shlibdeps.cmake
set(work ${OUT}.work)
file(REMOVE_RECURSE ${work})
file(REMOVE ${OUT})
file(MAKE_DIRECTORY ${work}/debian/rompatch/usr/bin ${work}/debian/rompatch/DEBIAN)
file(WRITE ${work}/debian/control "Source: rompatch\n\nPackage: rompatch\nArchitecture: any\n")
file(COPY ${BINARY} DESTINATION ${work}/debian/rompatch/usr/bin)
get_filename_component(name ${BINARY} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${ARCH}
                        dpkg-shlibdeps -T${OUT} -edebian/rompatch/usr/bin/${name}
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE output ERROR_VARIABLE warnings RESULT_VARIABLE status)
set(found "")
if(EXISTS ${OUT})
  file(READ ${OUT} found)
endif()
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT found MATCHES "^shlibs:Depends=[^\n]+\n$")
  file(REMOVE ${OUT})
  message(FATAL_ERROR "dpkg-shlibdeps on ${BINARY} for ${ARCH} (for a foreign architecture it needs that "
                      "architecture's libc6, as: dpkg --add-architecture ${ARCH}; apt-get install libc6:${ARCH}):\n"
                      "${output}${warnings}${found}")
endif()
file(REMOVE_RECURSE ${work})
