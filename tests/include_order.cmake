# Fails when a source of the module includes a header of a layer above its
# own.  The layers, bottom first; a file belongs to the first layer one of
# whose path prefixes it starts with:
#   the host and the catalogue texts
#   the run state, the fatal end and the console services
#   the cipher and the CRC
#   the unpacker
#   the archive
#   the commands
#   start-up
# Run as: cmake -DROOT=<project folder> -P include_order.cmake
set(layers
  "platform/|resources/"
  "frontend/run_state.|frontend/console.|frontend/prompts."
  "crypt/|archive/crc32."
  "unpack/"
  "archive/"
  "commands/"
  "frontend/")

function(layer_of path out)
  set(index 0)
  foreach(layer IN LISTS layers)
    string(REPLACE "|" ";" prefixes "${layer}")
    foreach(prefix IN LISTS prefixes)
      string(FIND "${path}" "${prefix}" at)
      if(at EQUAL 0)
        set(${out} ${index} PARENT_SCOPE)
        return()
      endif()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp ${ROOT}/resources/*.h ${ROOT}/resources/*.cpp
  ${ROOT}/frontend/*.h ${ROOT}/frontend/*.cpp ${ROOT}/crypt/*.h ${ROOT}/crypt/*.cpp
  ${ROOT}/archive/*.h ${ROOT}/archive/*.cpp ${ROOT}/unpack/*.h ${ROOT}/unpack/*.cpp
  ${ROOT}/commands/*.h ${ROOT}/commands/*.cpp)
set(wrong "")
foreach(source IN LISTS sources)
  layer_of(${source} own)
  file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
    layer_of(${header} theirs)
    if(theirs GREATER own)
      string(APPEND wrong "\n  ${source} includes ${header}")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "includes against the order of the layers:${wrong}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources of the module include only their own layer and those below")
