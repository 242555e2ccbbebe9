# After each generator: its packages, and those that the build makes without
# CPack (the npm package, the source archive), go to the release folder, and
# SHA256SUMS there is made anew over the release's files that it holds, in a
# fixed order.
file(MAKE_DIRECTORY ${CPACK_ROMPATCH_DIST_DIR})
file(COPY ${CPACK_PACKAGE_FILES} ${CPACK_ROMPATCH_BUILT_PACKAGES} DESTINATION ${CPACK_ROMPATCH_DIST_DIR})

# CPack writes the members of a .deb with the modes that the umask gave its
# work files: ar's deterministic mode writes them again with one mode, and
# no owner or time, in the same order.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    get_filename_component(name ${package} NAME)
    set(work ${CPACK_ROMPATCH_BINARY_DIR}/deb-members/${name})
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work})
    execute_process(COMMAND ar t ${package} OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "\n$" "" members "${members}")
    string(REPLACE "\n" ";" members "${members}")
    execute_process(COMMAND ar x ${package} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${CPACK_ROMPATCH_DIST_DIR}/${name})
    execute_process(COMMAND ar qcD ${CPACK_ROMPATCH_DIST_DIR}/${name} ${members} WORKING_DIRECTORY ${work}
                    COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${work})
  endif()
endforeach()
set(sums "")
foreach(name IN LISTS CPACK_ROMPATCH_PACKAGES)
  if(EXISTS ${CPACK_ROMPATCH_DIST_DIR}/${name})
    file(SHA256 ${CPACK_ROMPATCH_DIST_DIR}/${name} sum)
    string(APPEND sums "${sum}  ${name}\n")
  endif()
endforeach()
file(WRITE ${CPACK_ROMPATCH_DIST_DIR}/SHA256SUMS "${sums}")
