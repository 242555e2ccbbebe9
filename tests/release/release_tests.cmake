# The packages of a release, checked where the release leaves them: run
# after the package step (cmake --workflow --preset release). The checks of
# the Linux packages are given a target's name and read the rest of its row
# of cmake/targets/linux_targets.txt from the table's reader themselves.
set(release_checks ${CMAKE_CURRENT_LIST_DIR})
set(release_where ${ROMPATCH_DIST_DIR} ${PROJECT_VERSION} $<TARGET_FILE:rompatch_e2e_tests>)
set(release_tests "")

# Each check as a test, run by the script of its kind of package (KIND.sh
# here), or, where a program it runs is missing, a test that fails with a
# line that names it.
#   rompatch_release_test(NAME [NEEDS PROGRAM PACKAGE] KIND ARGS...)
function(rompatch_release_test name)
  if(ARGV1 STREQUAL "NEEDS")
    find_program(ROMPATCH_${ARGV2} NAMES ${ARGV2} PATHS /usr/lib/wine)
    if(NOT ROMPATCH_${ARGV2})
      rompatch_missing_program(rompatch.release.${name} ${ARGV2} ${ARGV3})
      set(release_tests ${release_tests} rompatch.release.${name} PARENT_SCOPE)
      return()
    endif()
    list(SUBLIST ARGN 3 -1 args)
    list(TRANSFORM args REPLACE "^@PROGRAM@$" "${ROMPATCH_${ARGV2}}")
  else()
    set(args ${ARGN})
  endif()
  list(POP_FRONT args kind)
  add_test(NAME rompatch.release.${name} COMMAND bash ${release_checks}/${kind}.sh ${args})
  set(release_tests ${release_tests} rompatch.release.${name} PARENT_SCOPE)
endfunction()

rompatch_release_test(sums sums ${release_where} ${PROJECT_SOURCE_DIR}/README.md ${ROMPATCH_PACKAGES})
rompatch_release_test(source source ${release_where})
foreach(target IN LISTS targets)
  set(native no)
  if(target STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    set(native yes)
  endif()
  if("tar" IN_LIST targets_${target}_packs)
    rompatch_release_test(linux_${target} linux ${release_where} ${target} ${native})
  endif()
  if("deb" IN_LIST targets_${target}_packs)
    rompatch_release_test(deb_${targets_${target}_debian} deb ${release_where} ${target} ${native}
                          ${ROMPATCH_DEB_OLDEST_GLIBC})
  endif()
endforeach()
rompatch_release_test(windows NEEDS wine64 wine64 windows ${release_where} @PROGRAM@)
# The web zip's site is checked against the one that the web preset's suites
# passed on, in the web preset's folder, where .ci/run's web step lists it.
rompatch_release_test(web NEEDS node nodejs web ${release_where} ${PROJECT_SOURCE_DIR}/build-web/tested-site.sha256
                      @PROGRAM@ $<TARGET_FILE:rompatch>
                      ${CMAKE_CURRENT_SOURCE_DIR}/page/page_test.js ${CMAKE_CURRENT_SOURCE_DIR}/page/form_test.js
                      ${CMAKE_CURRENT_SOURCE_DIR}/page/edge_test.js ${CMAKE_CURRENT_SOURCE_DIR}/page/offline_test.js
                      ${CMAKE_CURRENT_SOURCE_DIR}/page/phone_test.js)
rompatch_release_test(node node ${release_where} ${ROMPATCH_NPM})
rompatch_release_test(node_modes node_modes ${release_where} ${CMAKE_COMMAND} ${ROMPATCH_NPM}
                      ${PROJECT_SOURCE_DIR}/cmake/release/node_package.cmake ${node_program} ${node_package_json}
                      ${node_texts})

# A release made from a tree that is not its commit stops, and says so.
add_test(NAME rompatch.release.changed_tree_stops
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/changed_tree_check.sh ${PROJECT_SOURCE_DIR})
list(APPEND release_tests rompatch.release.changed_tree_stops)

# The packages' texts as built: the output lines of doc/output_lines.txt in
# each, the download checked first, no line over 100 characters.
set(package_readmes ${texts}/node/README.md ${texts}/web/README.md ${texts}/windows/README.txt)
set(output_line_texts markdown=${texts}/node/README.md text=${texts}/windows/README.txt
    man=${PROJECT_BINARY_DIR}/rompatch.1)
foreach(target IN LISTS targets)
  if("tar" IN_LIST targets_${target}_packs)
    list(APPEND package_readmes ${texts}/linux-${target}/README.md)
    list(APPEND output_line_texts markdown=${texts}/linux-${target}/README.md)
  endif()
endforeach()
list(JOIN output_line_texts "|" output_line_texts)
add_test(NAME rompatch.release.output_lines_agree
         COMMAND ${CMAKE_COMMAND} -DTEXTS=${output_line_texts} -P ${CMAKE_CURRENT_LIST_DIR}/../texts/output_lines_check.cmake)
add_test(NAME rompatch.release.readmes_check_the_download_first
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../texts/check_comes_first.sh ${package_readmes})
add_test(NAME rompatch.release.texts_fit_100_columns
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../texts/line_length_check.sh ${package_readmes}
                 ${PROJECT_BINARY_DIR}/rompatch.1)
list(APPEND release_tests rompatch.release.output_lines_agree rompatch.release.readmes_check_the_download_first
     rompatch.release.texts_fit_100_columns)

set_tests_properties(${release_tests} PROPERTIES LABELS release RUN_SERIAL ON)
