# The tool in WebAssembly, built with Emscripten's toolchain file:
#   rompatch.js   the program for Node, on the real folder: node rompatch.js
#   site/         a page that runs the same program in a Worker, on a folder
#                 in memory that holds the two files the user picked
# Nothing is fetched beside the page's own scripts: Chromium refuses that for
# a page opened from disk. So rompatch.js embeds its .wasm, and the page's
# Worker is one script, the .wasm in it, whose text site/page.js holds.
set(ROMPATCH_WASM_OPTIONS -sEXIT_RUNTIME=1 -sMALLOC=emmalloc)

target_link_options(rompatch PRIVATE ${ROMPATCH_WASM_OPTIONS} -sSINGLE_FILE=1 -sENVIRONMENT=node -sNODERAWFS=1)

# One instance runs one patch: the Worker instantiates the module anew for
# each, and reads the status that main returns.
rompatch_program(rompatch_worker)
target_link_options(rompatch_worker PRIVATE ${ROMPATCH_WASM_OPTIONS} -sENVIRONMENT=worker -sMODULARIZE=1
                    -sEXPORT_NAME=createRompatch -sINVOKE_RUN=0 -sEXPORTED_RUNTIME_METHODS=FS,callMain)
set_target_properties(rompatch_worker PROPERTIES OUTPUT_NAME rompatch RUNTIME_OUTPUT_DIRECTORY
                      ${PROJECT_BINARY_DIR}/worker)

# The page and its Worker are ES modules in web/, bundled by esbuild into
# classic scripts, the only scripts that every engine runs from disk. What
# the build makes is imported from rompatch-build/..., this build folder:
# Emscripten's module and its .wasm, and web/image_layout.js, which carries
# the numbers of src/image_layout.hpp.
find_program(ROMPATCH_ESBUILD esbuild REQUIRED)
file(READ ${PROJECT_SOURCE_DIR}/src/image_layout.hpp layout)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/image_layout.hpp)
foreach(name IN ITEMS kImageSize kLoadOffset kTrailerOffset)
  if(NOT layout MATCHES "constexpr [a-z:_ ]+ ${name} = (0x[0-9A-Fa-f]+);")
    message(FATAL_ERROR "src/image_layout.hpp gives no ${name} = 0x...; for web/image_layout.js")
  endif()
  set(${name} ${CMAKE_MATCH_1})
endforeach()
if(NOT layout MATCHES "kTrailer = {(0x[0-9A-Fa-f]+(, 0x[0-9A-Fa-f]+)*)};")
  message(FATAL_ERROR "src/image_layout.hpp gives no kTrailer = {0x.., ...}; for web/image_layout.js")
endif()
set(kTrailer ${CMAKE_MATCH_1})
# The same numbers as the page's text writes them, upper-case hex with an h.
string(REGEX MATCHALL "0x" trailer_bytes "${kTrailer}")
list(LENGTH trailer_bytes trailer_length)
foreach(place IN ITEMS "LOAD|${kLoadOffset}" "TRAILER|${kTrailerOffset}" "AREA_LAST|${kTrailerOffset} + ${trailer_length} - 1")
  string(REPLACE "|" ";" place "${place}")
  list(GET place 0 name)
  list(GET place 1 value)
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(TOUPPER "${value}" value)
  string(REGEX REPLACE "^0X" "" value "${value}")
  set(ROMPATCH_${name}_HEX "${value}h")
endforeach()
configure_file(web/image_layout.js.in ${PROJECT_BINARY_DIR}/web/image_layout.js @ONLY)
# esbuild names each module in the scripts by its path from where it runs. So
# it bundles copies of web/'s modules in modules/ of this folder, from this
# folder, and the site is the same bytes whatever folder it is built in: the
# release's web zip holds the very site that the web preset's suites test.
file(GLOB web_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.js)
set(web_modules "")
foreach(source IN LISTS web_sources)
  get_filename_component(name ${source} NAME)
  list(APPEND web_modules ${PROJECT_BINARY_DIR}/modules/${name})
endforeach()
add_custom_command(OUTPUT ${web_modules}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/modules
                   COMMAND ${CMAKE_COMMAND} -E copy ${web_sources} ${PROJECT_BINARY_DIR}/modules/
                   DEPENDS ${web_sources}
                   COMMENT "Copying the page's modules into modules/" VERBATIM)
list(APPEND web_modules ${PROJECT_BINARY_DIR}/web/image_layout.js)
# Modules are strict code, and so are the scripts made of them. The Worker's
# text is one string in the page's script, most of it the runtime around the
# program, so it is minified whole; the rest of the page's script keeps its
# names and loses its whitespace, which keeps the site small for a phone.
set(bundle ${ROMPATCH_ESBUILD} --bundle --format=iife --platform=browser --log-level=warning
    "--banner:js='use strict'\;" --alias:rompatch-build=${PROJECT_BINARY_DIR})
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/web/worker.js
                   COMMAND ${bundle} --loader:.wasm=binary --minify --outfile=${PROJECT_BINARY_DIR}/web/worker.js modules/worker.js
                   DEPENDS rompatch_worker ${web_modules}
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                   COMMENT "Bundling the page's Worker into web/worker.js" VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/web/worker_text.js
                   COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${PROJECT_SOURCE_DIR}/cmake/web/worker_text.js
                           ${PROJECT_BINARY_DIR}/web/worker_text.js ${PROJECT_BINARY_DIR}/web/worker.js
                   DEPENDS ${PROJECT_SOURCE_DIR}/cmake/web/worker_text.js ${PROJECT_BINARY_DIR}/web/worker.js
                   COMMENT "Writing the page's Worker into web/worker_text.js" VERBATIM)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/site/page.js
                   COMMAND ${bundle} --minify-whitespace --outfile=${PROJECT_BINARY_DIR}/site/page.js modules/page.js
                   DEPENDS ${web_modules} ${PROJECT_BINARY_DIR}/web/worker_text.js
                   WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
                   COMMENT "Bundling the page's script into site/page.js" VERBATIM)

# Over http(s) the page installs itself for offline use: its manifest and
# icons make it installable, and its service worker keeps the site's files in
# a cache named for the release and a SHA-256 over those files, so that a new
# release replaces the last one's files. The icons are drawn by a script.
foreach(size IN ITEMS 192 512)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/site/icon-${size}.png
                     COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${PROJECT_SOURCE_DIR}/cmake/web/icon.js
                             ${PROJECT_BINARY_DIR}/site/icon-${size}.png ${size}
                     DEPENDS ${PROJECT_SOURCE_DIR}/cmake/web/icon.js
                     COMMENT "Drawing the page's icon into site/icon-${size}.png" VERBATIM)
endforeach()
configure_file(web/manifest.webmanifest ${PROJECT_BINARY_DIR}/site/manifest.webmanifest COPYONLY)
# What the service worker keeps: every file of the site but itself.
set(site_files index.html page.js style.css manifest.webmanifest icon-192.png icon-512.png)
list(TRANSFORM site_files PREPEND ${PROJECT_BINARY_DIR}/site/ OUTPUT_VARIABLE site_paths)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/site/service_worker.js
                   COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${PROJECT_SOURCE_DIR}/cmake/web/service_worker.js
                           ${PROJECT_BINARY_DIR}/site/service_worker.js ${PROJECT_SOURCE_DIR}/web/service_worker.js
                           ${PROJECT_VERSION} ${PROJECT_BINARY_DIR}/site ${site_files}
                   DEPENDS ${PROJECT_SOURCE_DIR}/cmake/web/service_worker.js ${PROJECT_SOURCE_DIR}/web/service_worker.js
                           ${site_paths} ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/style.css
                           ${PROJECT_SOURCE_DIR}/web/manifest.webmanifest
                   COMMENT "Writing the page's service worker into site/service_worker.js" VERBATIM)
add_custom_target(rompatch_site ALL DEPENDS ${PROJECT_BINARY_DIR}/site/page.js
                                            ${PROJECT_BINARY_DIR}/site/service_worker.js)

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
configure_file(web/style.css ${PROJECT_BINARY_DIR}/site/style.css COPYONLY)
