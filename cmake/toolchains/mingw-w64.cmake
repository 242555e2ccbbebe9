# Cross-builds rompatch.exe, an x86-64 Windows console program, with Debian's
# MinGW-w64 compiler (package g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows --toolchain cmake/toolchains/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROMPATCH_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ROMPATCH_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ROMPATCH_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${ROMPATCH_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ROMPATCH_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically: the program needs no DLL beyond those Windows ships. No
# link time in the header, so that one commit links the same bytes each time.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
# A release build is stripped as it is linked: strip run afterwards would
# write the time of its run into the header.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
