# After each generator: its packages, and those that the build makes without
# CPack (the npm package, the source archive), go to the release folder, and
# SHA256SUMS there is made anew over the release's files that it holds, in a
# fixed order. The External generator's account of what it staged, a .json
# file, is not one of the release's files.
file(MAKE_DIRECTORY ${CPACK_ROMPATCH_DIST_DIR})
foreach(package IN LISTS CPACK_PACKAGE_FILES CPACK_ROMPATCH_BUILT_PACKAGES)
  get_filename_component(name ${package} NAME)
  if(name IN_LIST CPACK_ROMPATCH_PACKAGES)
    file(COPY ${package} DESTINATION ${CPACK_ROMPATCH_DIST_DIR})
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
