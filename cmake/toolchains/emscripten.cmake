# Builds rompatch in WebAssembly with Emscripten, found through its emcc:
#   cmake -S . -B build-web --toolchain cmake/toolchains/emscripten.cmake
include(${CMAKE_CURRENT_LIST_DIR}/emscripten_root.cmake)
rompatch_emscripten_root(emscripten_root)
include("${emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# Debian's emcc takes Node's acorn module from Debian's folder of Node
# modules, which a Node that is not Debian's own does not search.
if(EXISTS /usr/share/nodejs/acorn)
  set(ENV{NODE_PATH} /usr/share/nodejs)
  set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
endif()
