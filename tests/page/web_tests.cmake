# The tests of the WebAssembly build: the end-to-end tests of a native build
# (ROMPATCH_HOST_E2E_TESTS) run against rompatch.js under Node, and the page
# driven in Chromium, Firefox and WebKit, its results compared with those of
# a native build's tool (ROMPATCH_HOST_TOOL) on the same files.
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
# Two suites, each patch compared with the native tool and the form as a
# user meets it, in each browser engine (browsers/page_driver.js), from
# disk and over http; Chromium also at a host name that is no secure origin.
set(engines "chromium|chromium chromium-browser|chromium|ROMPATCH_CHROMIUM"
            "firefox|firefox-esr firefox|firefox-esr|ROMPATCH_FIREFOX"
            "webkit|WebKitWebDriver|webkit2gtk-driver|ROMPATCH_WEBKIT_DRIVER")
find_program(ROMPATCH_XVFB_RUN xvfb-run)
foreach(engine IN LISTS engines)
  string(REPLACE "|" ";" engine "${engine}")
  list(GET engine 0 name)
  list(GET engine 1 programs)
  list(GET engine 2 package)
  list(GET engine 3 setting)
  string(REPLACE " " ";" programs "${programs}")
  find_program(${setting} NAMES ${programs})
  if(NOT ${setting})
    rompatch_missing_program(rompatch.${name}_missing ${programs} ${package})
    continue()
  endif()
  # WebKit's MiniBrowser draws in a display of its own.
  if(name STREQUAL "webkit" AND NOT ROMPATCH_XVFB_RUN)
    rompatch_missing_program(rompatch.xvfb_missing xvfb-run xvfb)
    continue()
  endif()
  set(origins disk http)
  if(name STREQUAL "chromium")
    list(APPEND origins http-name)
  endif()
  foreach(suite IN ITEMS page form)
    foreach(origin IN LISTS origins)
      set(test rompatch.${suite}_in_${name}_from_${origin})
      add_test(NAME ${test} COMMAND ${ROMPATCH_NODE} ${CMAKE_CURRENT_LIST_DIR}/${suite}_test.js)
      set_tests_properties(${test} PROPERTIES LABELS browser TIMEOUT 600
                           ENVIRONMENT "ROMPATCH_SITE=${PROJECT_BINARY_DIR}/site;ROMPATCH_HOST_TOOL=${ROMPATCH_HOST_TOOL};ROMPATCH_ENGINE=${name};ROMPATCH_ORIGIN=${origin};${setting}=${${setting}};ROMPATCH_SCREENSHOTS=${CMAKE_CURRENT_BINARY_DIR}/screenshots/${name}")
    endforeach()
  endforeach()
endforeach()
