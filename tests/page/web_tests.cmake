# The tests of the WebAssembly build: the end-to-end tests of a native build
# (ROMPATCH_HOST_E2E_TESTS) run against rompatch.js under Node, and the page
# driven in Chromium, Firefox and WebKit, its results compared with those of
# a native build's tool (ROMPATCH_HOST_TOOL) on the same files.
# The README gives the largest n80.rom that the page holds as the build
# writes it into the page.
add_test(NAME rompatch.readme_gives_the_pages_largest_image
         COMMAND sh -c "tr -s ' \\n' '  ' <\"$1\" | grep -q -F \"$2\" ||
                        { echo \"$1 does not say: $2\" >&2; exit 1; }"
                 sh ${PROJECT_SOURCE_DIR}/README.md "n80.rom may have up to ${ROMPATCH_LARGEST_IMAGE_TEXT} here")

find_program(ROMPATCH_NODE node)
if(NOT ROMPATCH_NODE)
  rompatch_missing_program(rompatch.node_missing node nodejs)
  return()
endif()

# The page's modules that import nothing of the page, in Node, with no
# browser and no build, and the faulty variants' snippets, each found once in
# web/ as it stands: seconds, where the browser suites take minutes.
foreach(test IN ITEMS modules variants_apply)
  add_test(NAME rompatch.page_${test} COMMAND ${ROMPATCH_NODE} ${CMAKE_CURRENT_LIST_DIR}/${test}_test.js)
  set_tests_properties(rompatch.page_${test} PROPERTIES LABELS node TIMEOUT 300)
endforeach()

if(ROMPATCH_HOST_E2E_TESTS)
  add_test(NAME rompatch.node_end_to_end COMMAND ${ROMPATCH_HOST_E2E_TESTS})
  set_tests_properties(rompatch.node_end_to_end PROPERTIES LABELS end-to-end
                       ENVIRONMENT "ROMPATCH_TOOL=$<TARGET_FILE:rompatch>;ROMPATCH_RUNNER=${ROMPATCH_NODE}")
else()
  message(STATUS "ROMPATCH_HOST_E2E_TESTS is not set: rompatch.js is not run")
endif()

set(ROMPATCH_HOST_TOOL "" CACHE FILEPATH "rompatch of a native build, to compare the page with")
if(NOT ROMPATCH_HOST_TOOL)
  message(STATUS "ROMPATCH_HOST_TOOL is not set: the page is not tested")
  return()
endif()
# The page's suites on faulty variants of web/, one fault each: long, so
# left out of the web preset's tests (ctest --preset web-variants runs it).
add_test(NAME rompatch.page_variants
         COMMAND ${ROMPATCH_NODE} ${CMAKE_CURRENT_LIST_DIR}/run_variants.js --tool ${ROMPATCH_HOST_TOOL})
set_tests_properties(rompatch.page_variants PROPERTIES LABELS variants TIMEOUT 3600)

# Five suites, each patch compared with the native tool: the page, the
# form as a user meets it, the edges that users reach, the page offline
# once loaded and the page on a phone's screen; in each browser engine of
# browsers/engines.json, from each of its origins there. The release's web
# check finds its zip's site to be the one these passed on (the sums that
# .ci/run's web step lists), or else runs them on it.
set(list ${PROJECT_SOURCE_DIR}/browsers/engines.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${list})
file(READ ${list} engines)
# One JSON array as a CMake list.
function(rompatch_json_list out json)
  string(JSON count LENGTH "${json}" ${ARGN})
  set(items "")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON item GET "${json}" ${ARGN} ${i})
    list(APPEND items "${item}")
  endforeach()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()
find_program(ROMPATCH_XVFB_RUN xvfb-run)
string(JSON count LENGTH "${engines}" engines)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name MEMBER "${engines}" engines ${i})
  rompatch_json_list(programs "${engines}" engines ${name} programs)
  rompatch_json_list(origins "${engines}" engines ${name} origins)
  string(JSON package GET "${engines}" engines ${name} debian)
  string(JSON setting GET "${engines}" engines ${name} setting)
  string(JSON display GET "${engines}" engines ${name} display)
  find_program(${setting} NAMES ${programs})
  if(NOT ${setting})
    list(GET programs 0 program)
    rompatch_missing_program(rompatch.${name}_missing ${program} ${package})
    continue()
  endif()
  if(display AND NOT ROMPATCH_XVFB_RUN)
    rompatch_missing_program(rompatch.xvfb_missing xvfb-run xvfb)
    continue()
  endif()
  foreach(suite IN ITEMS page form edge offline phone)
    foreach(origin IN LISTS origins)
      set(test rompatch.${suite}_in_${name}_from_${origin})
      add_test(NAME ${test} COMMAND ${ROMPATCH_NODE} ${CMAKE_CURRENT_LIST_DIR}/${suite}_test.js)
      set_tests_properties(${test} PROPERTIES LABELS browser TIMEOUT 600
                           ENVIRONMENT "ROMPATCH_SITE=${PROJECT_BINARY_DIR}/site;ROMPATCH_HOST_TOOL=${ROMPATCH_HOST_TOOL};ROMPATCH_ENGINE=${name};ROMPATCH_ORIGIN=${origin};${setting}=${${setting}};ROMPATCH_SCREENSHOTS=${CMAKE_CURRENT_BINARY_DIR}/screenshots/${name}")
    endforeach()
  endforeach()
endforeach()
# The runs registered here are those that the release's web check makes
# where it runs the suites itself.
add_test(NAME rompatch.page_runs_are_the_release_checks
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/engine_runs_check.sh ${CMAKE_CTEST_COMMAND} ${PROJECT_BINARY_DIR}
                 ${ROMPATCH_NODE} ${PROJECT_SOURCE_DIR})
