# The Windows package, kivsfx-VERSION-windows.zip in the build folder: one
# folder, kivsfx-VERSION-windows, that a Windows user unpacks anywhere, with
#  - kivpack.exe, the packer for 64-bit Windows, and beside it kivsfx.exe, the
#    32-bit module that ships, where kivpack.exe looks for it for --sfx;
#  - README.md, LICENSE.txt and windows.md (docs/windows.md);
#  - the manual pages as plain text, kivpack.txt and kivsfx.txt.
# Included by the top CMakeLists.txt when both Windows cross builds are on.
#
# windows-package-zip.cmake makes the zip from the inputs written below, in a
# fixed order, with fixed times and modes, so that the same sources make the
# same bytes; the package tests run it a second time on the same inputs.

# zip -X, since CMake's own zip writer (cmake -E tar --format=zip) stores the
# access and change times and the owner of each file, which no option clears.
find_program(KIV_ZIP zip)
# The manual pages rendered as text.
find_program(KIV_GROFF groff)
# zip takes each file's time from the file: touch sets the fixed one.
find_program(KIV_TOUCH touch)
# Without them the rest builds, and the package's tests say what is missing.
if(NOT KIV_ZIP OR NOT KIV_GROFF OR NOT KIV_TOUCH)
  message(STATUS "No zip or groff: the Windows package is not made (Debian zip, groff-base)")
  return()
endif()

set(KIV_WINDOWS_PACKAGE_FOLDER kivsfx-${PROJECT_VERSION}-windows)
set(KIV_WINDOWS_PACKAGE ${CMAKE_CURRENT_BINARY_DIR}/${KIV_WINDOWS_PACKAGE_FOLDER}.zip)
set(KIV_WINDOWS_PACKAGE_INPUTS ${CMAKE_CURRENT_BINARY_DIR}/windows-package/inputs.cmake)
set(KIV_WINDOWS_PACKAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/windows-package-zip.cmake)

# The time of every file in the zip: SOURCE_DATE_EPOCH when the build is
# configured with one, as Debian's reproducible builds set it, otherwise a
# fixed one, the start of 2026.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KIV_WINDOWS_PACKAGE_TIME $ENV{SOURCE_DATE_EPOCH})
else()
  set(KIV_WINDOWS_PACKAGE_TIME 1767225600)
endif()

# The manual pages say where kivpack finds its modules.  kivpack.exe looks
# beside itself only, so the package's pages are configured with that folder,
# apart from the installed ones (the function keeps KIV_MODULE_DIR as it is
# for the rest of the build).
function(kiv_windows_package_pages)
  set(KIV_MODULE_DIR .)
  foreach(page kivpack.1 kivsfx.1)
    configure_file(${PROJECT_SOURCE_DIR}/man/${page}.in ${CMAKE_CURRENT_BINARY_DIR}/windows-package/${page} @ONLY)
  endforeach()
endfunction()
kiv_windows_package_pages()

# Each entry is NAME=SOURCE, in the order of the zip: the programs, copied as
# they are; the texts, with CRLF line ends; the pages, rendered by groff.
set(KIV_WINDOWS_PACKAGE_PROGRAMS
  kivpack.exe=${kivsfx_win64_PACKER}
  kivsfx.exe=${kivsfx_win32_EXE})
set(KIV_WINDOWS_PACKAGE_TEXTS
  README.md=${PROJECT_SOURCE_DIR}/README.md
  LICENSE.txt=${PROJECT_SOURCE_DIR}/LICENSE
  windows.md=${PROJECT_SOURCE_DIR}/docs/windows.md)
set(KIV_WINDOWS_PACKAGE_PAGES
  kivpack.txt=${CMAKE_CURRENT_BINARY_DIR}/windows-package/kivpack.1
  kivsfx.txt=${CMAKE_CURRENT_BINARY_DIR}/windows-package/kivsfx.1)

# Rewritten only when its content changes, so that the zip is made again only
# when an input or a setting has changed.
file(CONFIGURE OUTPUT ${KIV_WINDOWS_PACKAGE_INPUTS} CONTENT
"set(FOLDER \"@KIV_WINDOWS_PACKAGE_FOLDER@\")
set(TIME \"@KIV_WINDOWS_PACKAGE_TIME@\")
set(ZIP \"@KIV_ZIP@\")
set(GROFF \"@KIV_GROFF@\")
set(TOUCH \"@KIV_TOUCH@\")
set(PROGRAMS \"@KIV_WINDOWS_PACKAGE_PROGRAMS@\")
set(TEXTS \"@KIV_WINDOWS_PACKAGE_TEXTS@\")
set(PAGES \"@KIV_WINDOWS_PACKAGE_PAGES@\")
" @ONLY)

set(KIV_WINDOWS_PACKAGE_SOURCES ${KIV_WINDOWS_PACKAGE_PROGRAMS} ${KIV_WINDOWS_PACKAGE_TEXTS} ${KIV_WINDOWS_PACKAGE_PAGES})
list(TRANSFORM KIV_WINDOWS_PACKAGE_SOURCES REPLACE "^[^=]*=" "")
add_custom_command(OUTPUT ${KIV_WINDOWS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -DINPUTS=${KIV_WINDOWS_PACKAGE_INPUTS} -DOUTPUT=${KIV_WINDOWS_PACKAGE}
          -P ${KIV_WINDOWS_PACKAGE_SCRIPT}
  DEPENDS ${KIV_WINDOWS_PACKAGE_SOURCES} ${KIV_WINDOWS_PACKAGE_INPUTS} ${KIV_WINDOWS_PACKAGE_SCRIPT}
  COMMENT "Windows package ${KIV_WINDOWS_PACKAGE_FOLDER}.zip"
  VERBATIM)
add_custom_target(kiv_windows_package ALL DEPENDS ${KIV_WINDOWS_PACKAGE})
# The programs are the cross builds' byproducts: those builds come first.
add_dependencies(kiv_windows_package ${kivsfx_win32_TARGET} ${kivsfx_win64_TARGET})
