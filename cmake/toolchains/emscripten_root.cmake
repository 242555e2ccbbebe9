# The folder of Emscripten, found through its emcc on PATH, into the
# variable that `out` names.
function(rompatch_emscripten_root out)
  find_program(ROMPATCH_EMCC emcc REQUIRED)
  file(REAL_PATH "${ROMPATCH_EMCC}" emcc)
  get_filename_component(root "${emcc}" DIRECTORY)
  set(${out} "${root}" PARENT_SCOPE)
endfunction()
