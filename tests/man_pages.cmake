# The manual pages as they are installed, gzip-compressed: without the name
# or time of the file (gzip -n, for a package that the same sources always
# make the same), groff reads them without a warning, and kivpack(1)
# describes every option that kivpack --help lists.
#   cmake -DGROFF=... -DGZIP=... -DKIVPACK=... -DPAGES="a.1.gz;b.1.gz" -P man_pages.cmake
if(NOT GROFF)
  message("skipped: needs groff")
  return()
endif()
foreach(page ${PAGES})
  # The header: magic, deflate, no flags (so no name), no modification time.
  file(READ ${page} header LIMIT 8 HEX)
  if(NOT header STREQUAL "1f8b080000000000")
    message(FATAL_ERROR "${page}: not gzip -n output (header ${header})")
  endif()
  execute_process(COMMAND ${GZIP} -dc ${page}
                  COMMAND ${GROFF} -ww -z -man -Tutf8
                  RESULTS_VARIABLE statuses ERROR_VARIABLE warnings)
  if(NOT statuses STREQUAL "0;0" OR warnings)
    message(FATAL_ERROR "${page}: gzip -dc | groff -ww reports (${statuses}):\n${warnings}")
  endif()
  if(page MATCHES "kivpack\\.1\\.gz$")
    execute_process(COMMAND ${GZIP} -dc ${page} OUTPUT_VARIABLE text RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${page}: gzip -dc failed")
    endif()
  endif()
endforeach()
if(NOT DEFINED text)
  message(FATAL_ERROR "no kivpack(1) among ${PAGES}")
endif()

execute_process(COMMAND ${KIVPACK} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "kivpack --help failed")
endif()
string(REGEX MATCHALL "--[a-z][a-z-]*" options "${help}")
foreach(option ${options})
  string(REPLACE "-" "\\-" roff "${option}")
  string(FIND "${text}" "${roff}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "kivpack(1) does not describe ${option}")
  endif()
endforeach()
