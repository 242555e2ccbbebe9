# The Depends of a Debian package whose one program is BINARY, for the
# Debian architecture ARCH, as dpkg-shlibdeps finds them, written to OUT.
#   cmake -DBINARY=... -DARCH=arm64 -DOUT=... -P shlibdeps.cmake
set(work ${OUT}.work)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/debian/rompatch/usr/bin ${work}/debian/rompatch/DEBIAN)
file(WRITE ${work}/debian/control "Source: rompatch\n\nPackage: rompatch\nArchitecture: any\n")
file(COPY ${BINARY} DESTINATION ${work}/debian/rompatch/usr/bin)
get_filename_component(name ${BINARY} NAME)
execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${ARCH}
                        dpkg-shlibdeps -O -edebian/rompatch/usr/bin/${name}
                WORKING_DIRECTORY ${work} OUTPUT_VARIABLE found ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT found MATCHES "^shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps on ${BINARY} for ${ARCH} (for a foreign architecture it needs that "
                      "architecture's libc6, as: dpkg --add-architecture ${ARCH}; apt-get install libc6:${ARCH}):\n"
                      "${found}${warnings}")
endif()
file(WRITE ${OUT} "${CMAKE_MATCH_1}\n")
file(REMOVE_RECURSE ${work})
