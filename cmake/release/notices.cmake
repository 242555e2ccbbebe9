# Notices of the forms that are not Linux binaries (those write their own).
rompatch_gcc_major(gcc)
rompatch_licences(${gcc})
set(mingw "The MinGW-w64 runtime's copyright file|/usr/share/doc/mingw-w64-common/copyright")
include(${PROJECT_SOURCE_DIR}/cmake/toolchains/emscripten_root.cmake)
rompatch_emscripten_root(emscripten_root)
set(musl "musl's COPYRIGHT file|${emscripten_root}/system/lib/libc/musl/COPYRIGHT")
rompatch_notice(windows-x86_64 windows mingw-w64-x86-64-dev gcc-mingw-w64-x86-64-win32-runtime
                "${gpl};${gcc_exception};${mingw}" ${texts}/windows-notice.txt)
set(ROMPATCH_HOLDERS "rompatch itself is under the MIT licence (LICENSE). Its WebAssembly
module and the JavaScript around it, in page.js, also hold code of
these, compiled in when it was built on Debian 12 (\"bookworm\") with
Emscripten:")
set(ROMPATCH_FILE_SYSTEM "a folder in memory for the files you pick")
rompatch_notice(web emscripten emscripten "" "${musl}" ${texts}/web/THIRD-PARTY-NOTICES.txt)
set(ROMPATCH_HOLDERS "rompatch itself is under the MIT licence (LICENSE). Its program,
rompatch.js, is a WebAssembly module in the JavaScript that runs it under
Node; both also hold code of these, compiled in when it was built on Debian
12 (\"bookworm\") with Emscripten:")
set(ROMPATCH_FILE_SYSTEM "the one that reaches Node's own files")
rompatch_notice(node emscripten emscripten "" "${musl}" ${texts}/node/THIRD-PARTY-NOTICES.txt)
