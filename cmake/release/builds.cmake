# The release's builds: every Linux target, Windows and WebAssembly.
include(ExternalProject)

# The Linux targets: this machine's CPU in this build, every other in a build
# of its own, with its toolchain.
rompatch_linux_targets(targets)
if(NOT CMAKE_HOST_SYSTEM_PROCESSOR IN_LIST targets)
  message(FATAL_ERROR "A release is made on a CPU that cmake/targets/linux_targets.txt names (${targets}), "
                      "not on ${CMAKE_HOST_SYSTEM_PROCESSOR}")
endif()
foreach(target IN LISTS targets)
  if(target STREQUAL CMAKE_HOST_SYSTEM_PROCESSOR)
    set(binary_dir_${target} ${PROJECT_BINARY_DIR})
    set(build_target_${target} rompatch)
    continue()
  endif()
  ExternalProject_Add(rompatch_linux-${target}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/linux-${target}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/${targets_${target}_toolchain}.cmake
               -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DROMPATCH_WERROR=${ROMPATCH_WERROR}
               -DROMPATCH_RELEASE_BINARIES=ON -DROMPATCH_LINUX_TARGET=${target}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  set(binary_dir_${target} ${PROJECT_BINARY_DIR}/linux-${target})
  set(build_target_${target} rompatch_linux-${target})
endforeach()
foreach(form IN ITEMS windows web)
  if(form STREQUAL "windows")
    set(toolchain mingw-w64)
    set(build_type Release)
  else()
    set(toolchain emscripten)
    set(build_type MinSizeRel)
  endif()
  ExternalProject_Add(rompatch_${form}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${PROJECT_BINARY_DIR}/${form}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchains/${toolchain}.cmake -DCMAKE_BUILD_TYPE=${build_type}
               -DBUILD_TESTING=OFF -DROMPATCH_WERROR=${ROMPATCH_WERROR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endforeach()
