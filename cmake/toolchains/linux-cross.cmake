# What the Linux cross toolchains share: Debian's cross compiler for
# ROMPATCH_CROSS_TRIPLE (package g++-TRIPLE), its libraries, and the command
# that cmake/targets/linux_targets.txt gives to run what it builds.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${ROMPATCH_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ROMPATCH_CROSS_TRIPLE}-g++)
set(CMAKE_STRIP ${ROMPATCH_CROSS_TRIPLE}-strip CACHE FILEPATH "strip for ${ROMPATCH_CROSS_TRIPLE}")

set(CMAKE_FIND_ROOT_PATH /usr/${ROMPATCH_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

include(${CMAKE_CURRENT_LIST_DIR}/../targets/linux_targets.cmake)
rompatch_linux_targets(targets)
foreach(target IN LISTS targets)
  if(targets_${target}_toolchain STREQUAL ROMPATCH_CROSS_TRIPLE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${targets_${target}_runner})
  endif()
endforeach()
