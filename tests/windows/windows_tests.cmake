# The tests of a Windows build: what it is, checked with objdump, and what it
# does, checked by the end-to-end tests of a native build (ROMPATCH_HOST_E2E_TESTS)
# run against it under wine.
add_test(NAME rompatch.is_static_x86_64_console_program
         COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DPROGRAM=$<TARGET_FILE:rompatch>
                 -P ${CMAKE_CURRENT_LIST_DIR}/windows_program_check.cmake)

if(NOT ROMPATCH_HOST_E2E_TESTS)
  message(STATUS "ROMPATCH_HOST_E2E_TESTS is not set: the Windows build is not run")
  return()
endif()
find_program(ROMPATCH_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT ROMPATCH_WINE)
  rompatch_missing_program(rompatch.wine_missing wine wine64)
  return()
endif()
# Without its preloader, wine's loader is placed by ld.so, and the kernel puts
# glibc's heap at random in the gigabyte after it, where the Windows address
# space lies: where it covers 7FFE0000h, the run stops at once with status 1
# ("failed to map the shared user data", which WINEDEBUG=-all hides), a few
# runs in ten thousand.
find_program(ROMPATCH_WINE_PRELOADER NAMES wine64-preloader wine-preloader PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NOT ROMPATCH_WINE_PRELOADER)
  rompatch_missing_program(rompatch.wine_preloader_missing wine64-preloader wine64-preloader)
  return()
endif()
# A wine prefix of the tests' own, with the settings of wine.env.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/wine.env wine_settings REGEX "^[A-Z]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/wine.env)
set(wine_environment WINEPREFIX=${CMAKE_CURRENT_BINARY_DIR}/wine-prefix ${wine_settings})
add_test(NAME rompatch.wine_prefix COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/wine_ready.sh ${ROMPATCH_WINE})
set_tests_properties(rompatch.wine_prefix PROPERTIES
                     FIXTURES_SETUP wine ENVIRONMENT "${wine_environment}")
add_test(NAME rompatch.windows_end_to_end COMMAND ${ROMPATCH_HOST_E2E_TESTS})
set_tests_properties(rompatch.windows_end_to_end PROPERTIES
                     FIXTURES_REQUIRED wine LABELS end-to-end
                     ENVIRONMENT "${wine_environment};ROMPATCH_TOOL=$<TARGET_FILE:rompatch>;ROMPATCH_RUNNER=${ROMPATCH_WINE}")
