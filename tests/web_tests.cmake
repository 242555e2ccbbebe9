# The tests of the WebAssembly build: the end-to-end tests of a native build
# (ROMPATCH_HOST_E2E_TESTS) run against rompatch.js under Node, and the page
# driven in Chromium, its results compared with those of a native build's
# tool (ROMPATCH_HOST_TOOL) on the same files.
find_program(ROMPATCH_NODE node)
if(NOT ROMPATCH_NODE)
  rompatch_missing_program(rompatch.node_missing node nodejs)
  return()
endif()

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
find_program(ROMPATCH_CHROMIUM NAMES chromium chromium-browser)
if(NOT ROMPATCH_CHROMIUM)
  rompatch_missing_program(rompatch.chromium_missing chromium chromium)
  return()
endif()
# Two suites: each patch compared with the native tool, and the form as a user meets it.
foreach(suite IN ITEMS page form)
  add_test(NAME rompatch.${suite}_in_chromium COMMAND ${ROMPATCH_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/browser/${suite}_test.js)
  set_tests_properties(rompatch.${suite}_in_chromium PROPERTIES LABELS browser TIMEOUT 300
                       ENVIRONMENT "ROMPATCH_SITE=${PROJECT_BINARY_DIR}/site;ROMPATCH_HOST_TOOL=${ROMPATCH_HOST_TOOL};ROMPATCH_CHROMIUM=${ROMPATCH_CHROMIUM};ROMPATCH_SCREENSHOTS=${CMAKE_CURRENT_BINARY_DIR}/screenshots")
endforeach()
