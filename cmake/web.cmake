# The tool in WebAssembly, built with Emscripten's toolchain file:
#   rompatch.js   the program for Node, on the real folder: node rompatch.js
#   site/         a page that runs the same program on a folder in memory
#                 that holds the two files the user picked
# Both embed the .wasm, so that each is one script that needs no fetch of a
# file beside it: Chromium refuses those for a page opened from disk.
set(ROMPATCH_WASM_OPTIONS -sSINGLE_FILE=1 -sEXIT_RUNTIME=1 -sMALLOC=emmalloc)

target_link_options(rompatch PRIVATE ${ROMPATCH_WASM_OPTIONS} -sENVIRONMENT=node -sNODERAWFS=1)

# One instance runs one patch: the page makes a fresh one for each, and
# reads the status that main returns.
rompatch_program(rompatch_web)
target_link_options(rompatch_web PRIVATE ${ROMPATCH_WASM_OPTIONS} -sENVIRONMENT=web -sMODULARIZE=1
                    -sEXPORT_NAME=createRompatch -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=FS,callMain)
set_target_properties(rompatch_web PROPERTIES OUTPUT_NAME rompatch RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/site)

# The page's footer carries the version.
configure_file(web/index.html ${PROJECT_BINARY_DIR}/site/index.html @ONLY)
foreach(page_file IN ITEMS page.js style.css)
  configure_file(web/${page_file} ${PROJECT_BINARY_DIR}/site/${page_file} COPYONLY)
endforeach()
