# Fails when a source of the module or of the packer includes a header of a
# folder above its own.  The folders are the layers, bottom first; folders of
# one layer may include each other's headers:
#   the host and the catalogue texts
#   the run-time: the run state, the fatal end, the console and the questions
#   the CRC and the cipher
#   the decoder
#   the archive
#   the commands
#   start-up
#   the packer, above the whole module
# Run as: cmake -DROOT=<project folder> -P include_order.cmake
set(layers
  "platform/|resources/"
  "runtime/"
  "checksum/|crypt/"
  "unpack/"
  "archive/"
  "commands/"
  "startup/"
  "packer/")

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

set(globs "")
foreach(layer IN LISTS layers)
  string(REPLACE "|" ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    list(APPEND globs ${ROOT}/${folder}*.h ${ROOT}/${folder}*.cpp)
  endforeach()
endforeach()
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${globs})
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
message(STATUS "${count} sources include only their own layer and those below")
