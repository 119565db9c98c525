# Cross builds for Windows from the POSIX build: the same sources, a
# toolchain file of this folder; the module, and kivpack.exe for 64-bit
# Windows.
include(ExternalProject)

# The cross compiler and objdump of a Windows target, found the way
# mingw-common.cmake finds them: KIV_<triplet>_CXX and KIV_<triplet>_OBJDUMP.
function(kiv_find_mingw triplet)
  find_program(KIV_${triplet}_CXX NAMES ${triplet}-g++-win32 ${triplet}-g++-posix ${triplet}-g++)
  find_program(KIV_${triplet}_OBJDUMP NAMES ${triplet}-objdump)
endfunction()

# Adds the external project <name> that builds the module with toolchain for
# triplet, and kivpack.exe too for a 64-bit one.  Sets <name>_EXE (where the
# module will be), <name>_PACKER (where kivpack.exe will be) and
# <name>_OBJDUMP in the caller's scope, and <name>_TARGET only when the cross
# tools are there.
function(kiv_windows_module name triplet toolchain)
  kiv_find_mingw(${triplet})
  set(binary ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(${name}_EXE ${binary}/kivsfx.exe PARENT_SCOPE)
  set(${name}_PACKER ${binary}/kivpack.exe PARENT_SCOPE)
  set(${name}_OBJDUMP "${KIV_${triplet}_OBJDUMP}" PARENT_SCOPE)
  if(NOT KIV_${triplet}_CXX OR NOT KIV_${triplet}_OBJDUMP)
    message(STATUS "No ${triplet} cross compiler: ${name} is not built, and the tests that run it are skipped")
    return()
  endif()
  # Always a release build: the module travels in front of archives, lean
  # and stripped, whatever the POSIX build's type.
  ExternalProject_Add(${name}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${binary}
    CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/${toolchain} -DCMAKE_BUILD_TYPE=Release
               -DKIV_TESTS=OFF -DKIV_BENCH=OFF -DKIV_WERROR=${KIV_WERROR}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${binary}/kivsfx.exe ${binary}/kivpack.exe)
  set(${name}_TARGET ${name} PARENT_SCOPE)
endfunction()

# The option <option>, on by default when the cross tools of triplet are
# found and the build is not under the sanitizers (the Windows programs owe
# nothing to the host's), and, when it is on, the external project <name>
# (kiv_windows_module) that builds what, named in the option's text.
macro(kiv_windows_build option name triplet toolchain what)
  kiv_find_mingw(${triplet})
  if(KIV_${triplet}_CXX AND KIV_${triplet}_OBJDUMP AND NOT KIV_SANITIZE)
    set(${option}_DEFAULT ON)
  else()
    set(${option}_DEFAULT OFF)
  endif()
  option(${option} "Cross-build ${what} (needs ${triplet}-g++)" ${${option}_DEFAULT})
  if(${option})
    kiv_windows_module(${name} ${triplet} ${toolchain})
    if(NOT ${name}_TARGET)
      message(FATAL_ERROR "${option} needs the ${triplet} cross compiler and objdump")
    endif()
  endif()
endmacro()
