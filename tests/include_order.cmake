# Fails when a source of the module or of the packer includes a header of a
# folder below it in this list, that is of a layer above its own.  The module's
# layers are the folders of kivsfx/, the packer's those of kivpack/; both are
# include folders, so that an include names the layer first.  Bottom first;
# folders of one layer may include each other's headers:
#   the host and the catalogue texts
#   the run-time: the run state, the fatal end, the console and the questions
#   the CRC and the cipher
#   the decoder
#   the archive
#   the commands
#   start-up
#   the packer, above the whole module, of which it includes only a short
#   list of shared headers (packer_may_include below):
#     the host as kivpack reaches it: files by UTF-8 name, the console
#     compressing, and what kivpack shows and asks on the terminal
#     writing archives and volumes (collecting the entries, packing them)
#     reading archives (kivpack's list, test and extract)
#     the command line
# Run as: cmake -DROOT=<project folder> -P include_order.cmake
cmake_minimum_required(VERSION 3.20)
set(layers
  "platform/|resources/"
  "runtime/"
  "checksum/|crypt/"
  "unpack/"
  "archive/"
  "commands/"
  "startup/"
  "system/"
  "compress/|terminal/"
  "write/"
  "read/"
  "command_line/")
set(programs kivsfx kivpack)
list(FIND layers "system/" packer_layer)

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

# The packer shares with the module only these headers, each an interface of
# its own: the packed format's rules (with the audio predictor), the archive's
# records, the volume-name rule, the cipher, the CRC, the filter of text shown
# on the console, the DOS time layout, where a signed program's certificate
# table begins, which names Windows refuses, and the host's start-up
# (InitHost: the console's character set, which that filter reads; the
# program's own path).  Anything else of the module is its own business.
set(packer_may_include
  "unpack/format_rules.h"
  "archive/format.h"
  "archive/volume_names.h"
  "crypt/cipher.h"
  "checksum/crc32.h"
  "runtime/shown_text.h"
  "platform/dos_time.h"
  "platform/pe_image.h"
  "platform/windows_names.h"
  "platform/process.h")
# kivpack's reading verbs (read/) run the module's reader and extraction
# in kivpack's process, through four interfaces more: the hosted run
# (startup/run.h: the run set up by one record, its state, the extraction),
# the walk over the archive's blocks and volumes (archive/walk.h: with the
# records it reads and the comments it shows), the run's user that kivpack
# is there (runtime/run_user.h), and the files as the extraction names them
# (platform/files.h).
set(packer_reading_may_include
  ${packer_may_include}
  "startup/run.h"
  "archive/walk.h"
  "runtime/run_user.h"
  "platform/files.h")

set(globs "")
foreach(program IN LISTS programs)
  list(APPEND globs ${ROOT}/${program}/*.h ${ROOT}/${program}/*.cpp)
endforeach()
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${globs})
set(wrong "")
foreach(source IN LISTS sources)
  string(REGEX REPLACE "^(kivsfx|kivpack)/" "" layered "${source}")
  layer_of(${layered} own)
  if(own LESS 0)
    string(APPEND wrong "\n  ${source} lies in no layer")
    continue()
  endif()
  if(source MATCHES "^kivsfx/" AND own GREATER_EQUAL packer_layer)
    string(APPEND wrong "\n  ${source}: a folder of the packer's inside the module")
  elseif(source MATCHES "^kivpack/" AND own LESS packer_layer)
    string(APPEND wrong "\n  ${source}: a folder of the module's inside the packer")
  endif()
  file(STRINGS ${ROOT}/${source} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
    layer_of(${header} theirs)
    if(theirs GREATER own)
      string(APPEND wrong "\n  ${source} includes ${header}")
    elseif(header STREQUAL "runtime/prompts.h" AND NOT layered MATCHES "^runtime/")
      # The module's own answers: above the run-time, the run asks whoever is
      # its user, through runtime/run_user.h, so that kivpack answers too.
      string(APPEND wrong "\n  ${source} includes ${header}: the run asks through runtime/run_user.h")
    elseif(own GREATER_EQUAL packer_layer AND theirs GREATER_EQUAL 0 AND theirs LESS packer_layer
           AND NOT header IN_LIST packer_may_include
           AND NOT (source MATCHES "^kivpack/read/" AND header IN_LIST packer_reading_may_include))
      string(APPEND wrong "\n  ${source} includes ${header}, not among the headers the packer shares")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "includes against the order of the layers or the packer's list:${wrong}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources include only their own layer and those below")
