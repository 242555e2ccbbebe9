# `text` as fmt wraps it into lines of at most `width` characters, broken at
# spaces: the first line after `first`, the others after `rest`, which is at
# least as long. fmt keeps a paragraph's indent on every line it makes, so
# the text goes in after `rest`, and the first line takes `first` in its place.
#   rompatch_wrap("some words" 72 "" "  " out)
function(rompatch_wrap text width first rest out)
  string(LENGTH "${first}" first_length)
  string(LENGTH "${rest}" rest_length)
  if(first_length GREATER rest_length)
    message(FATAL_ERROR "rompatch_wrap: \"${first}\" is longer than \"${rest}\"")
  endif()
  string(REGEX REPLACE "[ \n]+" " " text "${text}")
  execute_process(COMMAND printf "%s\\n" "${rest}${text}" COMMAND fmt --width=${width}
                  OUTPUT_VARIABLE wrapped COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" wrapped "${wrapped}")
  string(SUBSTRING "${wrapped}" ${rest_length} -1 wrapped)
  set(${out} "${first}${wrapped}" PARENT_SCOPE)
endfunction()
