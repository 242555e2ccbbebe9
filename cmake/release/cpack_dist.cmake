# After each generator: its packages, and those that the build makes without
# CPack (the npm package, the source archive), go to the release folder, and
# SHA256SUMS there is made anew over the release's files that it holds, in a
# fixed order.
file(MAKE_DIRECTORY ${CPACK_ROMPATCH_DIST_DIR})
file(COPY ${CPACK_PACKAGE_FILES} ${CPACK_ROMPATCH_BUILT_PACKAGES} DESTINATION ${CPACK_ROMPATCH_DIST_DIR})

# CPack writes the members of a .deb with the modes that the umask gave its
# work files, and an Installed-Size of its own reckoning. Each .deb is made
# again: its control file with the Installed-Size that dpkg-gencontrol
# gives (each file's size in KiB, rounded up, and one for each folder), and
# its members written by ar's deterministic mode, with one mode and no owner
# or time, in the same order.
include(${CPACK_ROMPATCH_SOURCE_DIR}/cmake/release/source_date.cmake)
rompatch_source_date(${CPACK_ROMPATCH_SOURCE_DIR} epoch)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  get_filename_component(name ${package} NAME)
  set(work ${CPACK_ROMPATCH_BINARY_DIR}/deb-members/${name})
  file(REMOVE_RECURSE ${work})
  file(MAKE_DIRECTORY ${work}/control ${work}/data)
  execute_process(COMMAND ar t ${package} OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" members "${members}")
  string(REPLACE "\n" ";" members "${members}")
  if(NOT members STREQUAL "debian-binary;control.tar.gz;data.tar.gz")
    message(FATAL_ERROR "${name} holds ${members}, not debian-binary, control.tar.gz and data.tar.gz")
  endif()
  execute_process(COMMAND ar x ${package} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)

  execute_process(COMMAND tar -xf ../data.tar.gz WORKING_DIRECTORY ${work}/data COMMAND_ERROR_IS_FATAL ANY)
  file(GLOB_RECURSE installed LIST_DIRECTORIES true RELATIVE ${work}/data ${work}/data/*)
  set(kib 0)
  foreach(entry IN LISTS installed)
    if(IS_DIRECTORY ${work}/data/${entry} OR IS_SYMLINK ${work}/data/${entry})
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE ${work}/data/${entry} size)
      math(EXPR kib "${kib} + (${size} + 1023) / 1024")
    endif()
  endforeach()

  execute_process(COMMAND tar -tf ../control.tar.gz WORKING_DIRECTORY ${work}/control
                  OUTPUT_VARIABLE control_members COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" control_members "${control_members}")
  string(REPLACE "\n" ";" control_members "${control_members}")
  execute_process(COMMAND tar -xf ../control.tar.gz WORKING_DIRECTORY ${work}/control COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${work}/control/control control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" fixed "${control}")
  if(fixed STREQUAL control AND NOT control MATCHES "\nInstalled-Size: ${kib}\n")
    message(FATAL_ERROR "${name}: its control file has no Installed-Size:\n${control}")
  endif()
  file(WRITE ${work}/control/control "${fixed}")
  file(REMOVE ${work}/control.tar.gz)
  execute_process(COMMAND tar --create --format=gnu --no-recursion --owner=0 --group=0 --numeric-owner
                          --mtime=@${epoch} --mode=u+rwX,go+rX,go-w ${control_members}
                  COMMAND gzip -9 --no-name
                  WORKING_DIRECTORY ${work}/control OUTPUT_FILE ${work}/control.tar.gz COMMAND_ERROR_IS_FATAL ANY)

  file(REMOVE ${CPACK_ROMPATCH_DIST_DIR}/${name})
  execute_process(COMMAND ar qcD ${CPACK_ROMPATCH_DIST_DIR}/${name} ${members} WORKING_DIRECTORY ${work}
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${work})
endforeach()
set(sums "")
foreach(name IN LISTS CPACK_ROMPATCH_PACKAGES)
  if(EXISTS ${CPACK_ROMPATCH_DIST_DIR}/${name})
    file(SHA256 ${CPACK_ROMPATCH_DIST_DIR}/${name} sum)
    string(APPEND sums "${sum}  ${name}\n")
  endif()
endforeach()
file(WRITE ${CPACK_ROMPATCH_DIST_DIR}/SHA256SUMS "${sums}")
