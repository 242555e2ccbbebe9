# The packages of a release, checked where the release leaves them: run
# after the package step (cmake --workflow --preset release).
set(release_check bash ${CMAKE_CURRENT_SOURCE_DIR}/release_check.sh)
set(release_where ${ROMPATCH_DIST_DIR} ${PROJECT_VERSION} $<TARGET_FILE:rompatch_e2e_tests>)
find_program(ROMPATCH_WINE NAMES wine64 wine PATHS /usr/lib/wine)
find_program(ROMPATCH_NODE node)

set(release_tests rompatch.release.sums rompatch.release.source rompatch.release.windows rompatch.release.web
    rompatch.release.node)
add_test(NAME rompatch.release.sums COMMAND ${release_check} sums ${release_where})
add_test(NAME rompatch.release.source COMMAND ${release_check} source ${release_where})
foreach(cpu IN ITEMS x86_64 aarch64 armhf)
  add_test(NAME rompatch.release.linux_${cpu} COMMAND ${release_check} linux ${release_where} ${cpu})
  add_test(NAME rompatch.release.deb_${cpu} COMMAND ${release_check} deb ${release_where} ${cpu})
  list(APPEND release_tests rompatch.release.linux_${cpu} rompatch.release.deb_${cpu})
endforeach()
add_test(NAME rompatch.release.windows COMMAND ${release_check} windows ${release_where} ${ROMPATCH_WINE})
add_test(NAME rompatch.release.web
         COMMAND ${release_check} web ${release_where} ${ROMPATCH_NODE} $<TARGET_FILE:rompatch>
                 ${CMAKE_CURRENT_SOURCE_DIR}/browser/page_test.js ${CMAKE_CURRENT_SOURCE_DIR}/browser/form_test.js)
add_test(NAME rompatch.release.node COMMAND ${release_check} node ${release_where} ${ROMPATCH_NPM})
set_tests_properties(${release_tests} PROPERTIES LABELS release RUN_SERIAL ON)
