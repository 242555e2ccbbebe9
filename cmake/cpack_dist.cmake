# After each generator: its packages, and those that the build makes without
# CPack (the npm package, the source archive), go to the release folder, and
# SHA256SUMS there is made anew over the release's files that it holds, in a
# fixed order.
file(MAKE_DIRECTORY ${CPACK_ROMPATCH_DIST_DIR})
file(COPY ${CPACK_PACKAGE_FILES} ${CPACK_ROMPATCH_BUILT_PACKAGES} DESTINATION ${CPACK_ROMPATCH_DIST_DIR})
set(sums "")
foreach(name IN LISTS CPACK_ROMPATCH_PACKAGES)
  if(EXISTS ${CPACK_ROMPATCH_DIST_DIR}/${name})
    file(SHA256 ${CPACK_ROMPATCH_DIST_DIR}/${name} sum)
    string(APPEND sums "${sum}  ${name}\n")
  endif()
endforeach()
file(WRITE ${CPACK_ROMPATCH_DIST_DIR}/SHA256SUMS "${sums}")
