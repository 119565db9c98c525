# Makes the Windows package from the inputs that windows-package.cmake writes:
#   cmake -DINPUTS=.../windows-package/inputs.cmake -DOUTPUT=file.zip -P windows-package-zip.cmake
# The files are laid out in a scratch folder beside OUTPUT, which is removed
# at the end.  The same inputs make the same bytes: the entries go in a fixed
# order, each with the same time and mode, and zip -X leaves out the owner
# and the other times of the files.
cmake_minimum_required(VERSION 3.20)
if(NOT INPUTS OR NOT OUTPUT)
  message(FATAL_ERROR "usage: cmake -DINPUTS=inputs.cmake -DOUTPUT=file.zip -P windows-package-zip.cmake")
endif()
include(${INPUTS})
get_filename_component(OUTPUT ${OUTPUT} ABSOLUTE)

set(stage ${OUTPUT}.files)
set(folder ${stage}/${FOLDER})
file(REMOVE_RECURSE ${stage} ${OUTPUT})
file(MAKE_DIRECTORY ${folder})
set(entries ${FOLDER}/)

# Text files get CRLF line ends: Notepad before Windows 10's October 2018
# update shows a file with bare LF ends as one long line, and every editor
# of Windows reads CRLF.  They stay UTF-8 without a byte order mark, which
# Notepad recognises from the bytes.
function(write_crlf text file)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${file} "${text}")
endfunction()

foreach(entry IN LISTS PROGRAMS TEXTS PAGES)
  string(REGEX REPLACE "=.*$" "" name "${entry}")
  string(REGEX REPLACE "^[^=]*=" "" source "${entry}")
  if(NOT EXISTS ${source})
    message(FATAL_ERROR "${source}, for ${name} in the Windows package, is missing")
  endif()
  if(entry IN_LIST PROGRAMS)
    configure_file(${source} ${folder}/${name} COPYONLY)
  elseif(entry IN_LIST TEXTS)
    file(READ ${source} text)
    write_crlf("${text}" ${folder}/${name})
  else()
    # Plain text: no escape sequences (-c) and no overstriking for bold (-b),
    # italics (-u) or anything else (-o); and no hyphenation, so that a
    # word that is searched for is found whole.
    execute_process(COMMAND ${GROFF} -man -Tutf8 -rHY=0 -P -cbou
                    INPUT_FILE ${source} OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
    if(NOT status EQUAL 0 OR warnings)
      message(FATAL_ERROR "groff on ${source} (${status}):\n${warnings}")
    endif()
    write_crlf("${text}" ${folder}/${name})
  endif()
  list(APPEND entries ${FOLDER}/${name})
endforeach()

# Modes as a Windows user needs none of them, but unzip on POSIX restores
# them: the programs executable, the rest readable by all, whatever the
# umask of the build.
file(CHMOD ${folder} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(GLOB files ${folder}/*)
file(CHMOD ${files} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(entry IN LISTS PROGRAMS)
  string(REGEX REPLACE "=.*$" "" name "${entry}")
  file(CHMOD ${folder}/${name} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

# A zip stores the local time of each file, as MS-DOS kept it: in UTC here,
# whatever the time zone of the build.  zip takes options from the ZIP and
# ZIPOPT variables too, which would change what it writes.
set(ENV{TZ} UTC0)
unset(ENV{ZIP})
unset(ENV{ZIPOPT})
execute_process(COMMAND ${TOUCH} -d @${TIME} ${entries}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
# Without -r a folder named gets its own entry, and nothing below it.
execute_process(COMMAND ${ZIP} -X -9 -q ${OUTPUT} ${entries}
                WORKING_DIRECTORY ${stage} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE_RECURSE ${stage})
