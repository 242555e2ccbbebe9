# The tool in WebAssembly, built with Emscripten's toolchain file:
#   rompatch.js   the program for Node, on the real folder: node rompatch.js
#   site/         a page that runs the same program in a Worker, on a folder
#                 in memory that holds the two files the user picked
# Nothing is fetched beside the page's own scripts: Chromium refuses that for
# a page opened from disk. So rompatch.js embeds its .wasm, and the page's
# Worker is one script whose text site/worker-text.js holds, the .wasm in it.
set(ROMPATCH_WASM_OPTIONS -sEXIT_RUNTIME=1 -sMALLOC=emmalloc)

target_link_options(rompatch PRIVATE ${ROMPATCH_WASM_OPTIONS} -sSINGLE_FILE=1 -sENVIRONMENT=node -sNODERAWFS=1)

# One instance runs one patch: the Worker instantiates the module anew for
# each, and reads the status that main returns.
rompatch_program(rompatch_worker)
target_link_options(rompatch_worker PRIVATE ${ROMPATCH_WASM_OPTIONS} -sENVIRONMENT=worker -sMODULARIZE=1
                    -sEXPORT_NAME=createRompatch -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=FS,callMain)
set_target_properties(rompatch_worker PROPERTIES OUTPUT_NAME rompatch RUNTIME_OUTPUT_DIRECTORY
                      ${PROJECT_BINARY_DIR}/worker)

set(worker_sources web/words.js web/checksums.js web/archive.js web/worker.js)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/site/worker-text.js
                   COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${PROJECT_SOURCE_DIR}/cmake/web/worker_text.js
                           ${PROJECT_BINARY_DIR}/site/worker-text.js ${PROJECT_BINARY_DIR}/worker/rompatch.wasm
                           ${PROJECT_BINARY_DIR}/worker/rompatch.js ${worker_sources}
                   DEPENDS rompatch_worker ${PROJECT_SOURCE_DIR}/cmake/web/worker_text.js ${worker_sources}
                   WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                   COMMENT "Writing the page's Worker into site/worker-text.js")
add_custom_target(rompatch_site ALL DEPENDS ${PROJECT_BINARY_DIR}/site/worker-text.js)

# The page's footer carries the version, and its section on larger images
# names the Linux packages of cmake/targets/linux_targets.txt and the largest
# n80.rom that the page holds: n80.rom is held three times over while it is
# patched (as read, in the program's folder, in the download), on a phone's
# browser too. The page's script reads that size from the page.
include(${PROJECT_SOURCE_DIR}/cmake/targets/linux_targets.cmake)
rompatch_linux_targets(targets)
set(archives "")
set(debs "")
foreach(target IN LISTS targets)
  if("tar" IN_LIST targets_${target}_packs)
    list(APPEND archives "<code>rompatch-${PROJECT_VERSION}-linux-${target}.tar.gz</code>")
  endif()
  if("deb" IN_LIST targets_${target}_packs)
    list(APPEND debs "<code>rompatch_${PROJECT_VERSION}_${targets_${target}_debian}.deb</code>")
  endif()
endforeach()
foreach(kind IN ITEMS archives debs)
  list(POP_BACK ${kind} last)
  list(JOIN ${kind} ", " ${kind})
  set(${kind} "${${kind}} or ${last}")
endforeach()
set(ROMPATCH_LARGEST_IMAGE 268435456)
math(EXPR mib "${ROMPATCH_LARGEST_IMAGE} / 1048576")
set(grouped "${ROMPATCH_LARGEST_IMAGE}")
while(grouped MATCHES "^([0-9]+)([0-9][0-9][0-9])(.*)$")
  set(grouped "${CMAKE_MATCH_1},${CMAKE_MATCH_2}${CMAKE_MATCH_3}")
endwhile()
set(ROMPATCH_LARGEST_IMAGE_TEXT "${grouped} bytes (${mib} MiB)")
set(ROMPATCH_LINUX_ARCHIVES "${archives}")
set(ROMPATCH_DEBIAN_PACKAGES "${debs}")
configure_file(web/index.html ${PROJECT_BINARY_DIR}/site/index.html @ONLY)
foreach(page_file IN ITEMS page.js style.css)
  configure_file(web/${page_file} ${PROJECT_BINARY_DIR}/site/${page_file} COPYONLY)
endforeach()
