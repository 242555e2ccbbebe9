# The packages of a release, checked where the release leaves them: run
# after the package step (cmake --workflow --preset release).
set(release_check bash ${CMAKE_CURRENT_SOURCE_DIR}/release_check.sh)
set(release_where ${ROMPATCH_DIST_DIR} ${PROJECT_VERSION} $<TARGET_FILE:rompatch_e2e_tests>)
find_program(ROMPATCH_WINE NAMES wine64 wine PATHS /usr/lib/wine)
find_program(ROMPATCH_NODE node)

add_test(NAME rompatch.release.sums COMMAND ${release_check} sums ${release_where})
add_test(NAME rompatch.release.linux COMMAND ${release_check} linux ${release_where})
add_test(NAME rompatch.release.deb COMMAND ${release_check} deb ${release_where})
add_test(NAME rompatch.release.windows COMMAND ${release_check} windows ${release_where} ${ROMPATCH_WINE})
add_test(NAME rompatch.release.web
         COMMAND ${release_check} web ${release_where} ${ROMPATCH_NODE} $<TARGET_FILE:rompatch>
                 ${CMAKE_CURRENT_SOURCE_DIR}/browser/page_test.js ${CMAKE_CURRENT_SOURCE_DIR}/browser/form_test.js)
set_tests_properties(rompatch.release.sums rompatch.release.linux rompatch.release.deb rompatch.release.windows
                     rompatch.release.web PROPERTIES LABELS release RUN_SERIAL ON)
